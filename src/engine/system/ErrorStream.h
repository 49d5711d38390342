#pragma once
// The physics SDK's error output: everything the SDK reports goes to the
// log; an assertion also shows an abort / retry / ignore box (answered at
// once in a headless run).

#include "platform/Physics.h"

class ErrorStream : public Platform::GPhysicsOutputStream
{
public:
    void reportError(int32 code, const char* message, const char* file, int line) override;
    Platform::GPhysicsAssertResponse reportAssertViolation(const char* message, const char* file,
                                                           int line) override;
    void print(const char* message) override;
    ~ErrorStream() override = default;

    // The one instance the SDK reports to.
    static ErrorStream& Get();
};
