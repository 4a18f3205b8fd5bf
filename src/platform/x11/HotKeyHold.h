#pragma once
// One hold of a grabbed key combination, from the key events the grab brings: the
// combination's key going down (and repeating), and every key going up while it is held.
// Releasing the key or one of the combination's modifiers ends the hold, once; the key may
// still repeat until it comes up, and that is no new press. Other keys pressed meanwhile
// are not part of it.

class HotKeyHold
{
public:
    // A key went down. matches: the key and modifiers are those of a registered combination.
    // Returns whether this is a press (or a repeat) of the combination.
    bool keyPressed(unsigned keycode, unsigned modifiers, bool matches)
    {
        if (m_state == State::ended || !matches)
            return false;
        m_state = State::held;
        m_keycode = keycode;
        m_modifiers = modifiers;
        return true;
    }

    // A key went up; modifierBits: the modifier bits the key stands for (0 for other keys).
    // Returns whether this ends the hold.
    bool keyReleased(unsigned keycode, unsigned modifierBits)
    {
        if (m_state == State::ended) {
            if (keycode == m_keycode)
                m_state = State::none;
            return false;
        }
        if (m_state != State::held)
            return false;
        if (keycode == m_keycode) {
            m_state = State::none;
            return true;
        }
        if (modifierBits & m_modifiers) {
            m_state = State::ended;
            return true;
        }
        return false;
    }

private:
    enum class State { none, held, ended };
    State m_state = State::none;
    unsigned m_keycode = 0;
    unsigned m_modifiers = 0;
};
