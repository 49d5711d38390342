/*
 * Turns the physics SDK's callbacks into log lines through one shared stream object. Errors and
 * plain prints are only logged, while an assertion also asks the user and hands the answer back to
 * the SDK as its response. Null texts are logged as empty strings, and messages go through "%s" so
 * that a percent sign in them is not read as a format.
 */
#include "engine/system/ErrorStream.h"

#include "core/base/Logger.h"
#include "platform/Window.h"

ErrorStream& ErrorStream::Get()
{
    static ErrorStream stream;
    return stream;
}

void ErrorStream::reportError(int32 code, const char* message, const char*, int)
{
    const char* kind = nullptr;
    switch (code)
    {
    case Platform::PHYSICS_INVALID_PARAMETER:
        kind = "invalid parameter";
        break;
    case Platform::PHYSICS_INVALID_OPERATION:
        kind = "invalid operation";
        break;
    case Platform::PHYSICS_OUT_OF_MEMORY:
        kind = "out of memory";
        break;
    case Platform::PHYSICS_DB_INFO:
        kind = "info";
        break;
    case Platform::PHYSICS_DB_WARNING:
        kind = "warning";
        break;
    // An unlisted code leaves kind null, so the message is logged without a kind line before it.
    default:
        break;
    }
    if (kind != nullptr)
        GLogger::Message(0, "%s", kind);
    GLogger::Message(0, "%s", message != nullptr ? message : "");
}

Platform::GPhysicsAssertResponse ErrorStream::reportAssertViolation(const char* message, const char* file,
                                                                    int line)
{
    GLogger::Message(0, "access violation : %s (%s line %d)\n", message != nullptr ? message : "",
                     file != nullptr ? file : "", line);
    switch (Platform::AbortRetryIgnoreBox(nullptr, "AssertViolation, see console for details.",
                                          message != nullptr ? message : ""))
    {
    case Platform::GBoxAnswer::Retry:
        return Platform::PHYSICS_AR_CONTINUE;
    case Platform::GBoxAnswer::Ignore:
        return Platform::PHYSICS_AR_IGNORE;
    case Platform::GBoxAnswer::Abort:
        break;
    }
    // Abort, and any answer not handled above, ends here as a break.
    return Platform::PHYSICS_AR_BREAK;
}

void ErrorStream::print(const char* message)
{
    GLogger::Message(0, "%s", message != nullptr ? message : "");
}
