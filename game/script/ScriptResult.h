#pragma once

// Result codes of the trigger engine and of the game logic's script
// services. A trigger stores its last result as a u16 in the project block,
// so the numbers are part of the stored form and never change.

namespace Script
{
enum eResult : int
{
    OK = 0,
    Fail = 1,
    Fail_NotImplemented = 2,
    Fail_InternalError = 3,
    Fail_NotEnoughMemory = 4,
    Fail_ProjectMismatch = 5,
    PARAM_Fail_InvalidParameterType = 6,
    PARAM_Fail_InvalidValue = 7,
    PARAM_Fail_InvalidValueType = 8,
    PARAM_Fail_InvalidVariableIndex = 9,
    PARAM_Fail_InvalidPlayerIndex = 10,
    PARAM_Fail_InvalidUnitIndex = 11,
    PARAM_Fail_InvalidUnitTypeIndex = 12,
    PARAM_Fail_InvalidUnitSetIndex = 13,
    PARAM_Fail_InvalidGroupIndex = 14,
    PARAM_Fail_InvalidPathIndex = 15,
    PARAM_Fail_InvalidMemberIndex = 16,
    PARAM_Fail_InvalidLocationIndex = 17,
    PARAM_Fail_InvalidWeatherIndex = 18,
    PARAM_Fail_InvalidTimerIndex = 19,
    PARAM_Fail_InvalidTriggerIndex = 20,
    PARAM_Fail_InvalidObjectiveIndex = 21,
    PARAM_Fail_InvalidObjectiveType = 22,
    PARAM_Fail_InvalidSectorIndex = 23,
    PARAM_Fail_InvalidEffectIndex = 24,
    PARAM_Fail_InvalidEntityIndex = 25,
    COND_OK_False = 26,
    COND_OK_True = 27,
    COND_Fail_InvalidType1 = 30,
    COND_Fail_InvalidType2 = 33,
    MEMBER_Fail_ReadOnly = 51,
    TRIGGER_OK_Waiting = 52,
    TRIGGER_Fail_DeprecatedAction = 54,
    TRIGGER_Fail_NotRunning = 55,
    TRIGGER_Fail_MaxDepthReached = 58,
    ACTION_Fail_DivideByZero = 65,
    TIMER_Fail_Running = 68,
    TIMER_Fail_NotRunning = 69,
    TIMER_Fail_ZeroTime = 70,
    LOAD_Fail_DataTruncated = 71,
    LOAD_Fail_InvalidHeader = 72,
    LOAD_Fail_InvalidTail = 73,
    LOAD_Fail_NewerVersion = 74,
    LOAD_Fail_OlderVersion = 75,
    LOAD_Fail_UnitNotFound = 76,
    LOAD_Fail_VersionMismatch = 77,
    SAVE_Fail_BufferIsShort = 78,
};

constexpr int ResultCount = 79;

// The fixed name of a code; "{GetResultString:INVALID_RESULT}" outside 0..78.
const char* GetResultString(int code);
} // namespace Script
