/*
 * Counts trust queries and requests and answers from `trusted`; trust starts granted, and a
 * request grants it only when `grantOnRequest` is set.
 */
#pragma once

#include "platform/AccessibilityTrust.h"

class FakeAccessibilityTrust : public AccessibilityTrust
{
public:
    bool isTrusted() override
    {
        ++queries;
        return trusted;
    }
    bool requestTrust() override
    {
        ++requests;
        if (grantOnRequest)
            trusted = true;
        return trusted;
    }

    bool trusted = true;
    bool grantOnRequest = false;
    int queries = 0;
    int requests = 0;
};
