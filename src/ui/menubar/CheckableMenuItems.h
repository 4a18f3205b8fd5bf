#pragma once
// Menu items that can be checked, announced as such to screen readers. Qt 6.4's AT-SPI
// bridge reports every menu item as a plain "menu item" and drops the checkable state, so
// an unchecked choice sounds like a command. Here a checkable item in an exclusive group is
// a "radio button" and any other checkable item a "check box", each with its checked state.

namespace CheckableMenuItems {

// Installs the accessibility factory for the whole application; once is enough.
void install();

} // namespace CheckableMenuItems
