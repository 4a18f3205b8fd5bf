#pragma once

#include "core/DictationTypes.h"

#include <QFuture>

// Puts a finished dictation's text where it belongs. Never fails: every refusal is a
// notDelivered outcome with a sentence for the user.
class TextDelivering
{
public:
    virtual ~TextDelivering() = default;
    virtual QFuture<DeliveryOutcome> deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                             InsertionMode mode, bool clipboardFallback) = 0;
};
