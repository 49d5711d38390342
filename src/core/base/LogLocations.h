#pragma once
// The log locations whose text is fixed. These lines are quoted exactly by
// tests and by players' bug reports, so their file, line and function texts
// stay what they have always been, whatever the source looks like now; every
// other location is the current source line (G_LOG_LOCATION).
//
// One row per site, grouped by the file the text names. Some texts name a
// file that has since moved (Boot, Timer): the text is kept, not the path.
// Rows of templates (GLogLine) fix the file and line only: the function text
// names the element type ("GArray<int>::Remove"), so each instance makes it.

#include "core/base/Logger.h"

namespace GLogLocations
{
// core/base/Boot
inline constexpr GLogLocation kBootNoSystemRoot{"core/base/Boot", 30, "GCore::Initialize"};
inline constexpr GLogLocation kBootNoStartupFile{"core/base/Boot", 48, "GCore::Initialize"};

// core/base/CoreProperties
inline constexpr GLogLocation kCorePropertiesUnknownLanguage{"core/base/CoreProperties", 61,
                                                             "GCoreProperties::Load"};

// core/base/Timer
inline constexpr GLogLocation kTimerFrequency{"core/base/Timer", 36, "GTimer::GTimer"};
inline constexpr GLogLocation kTimerStart{"core/base/Timer", 40, "GTimer::GTimer"};
inline constexpr GLogLocation kTimerGetTime{"core/base/Timer", 59, "GTimer::GetTime"};
inline constexpr GLogLocation kTimerGetTimeH{"core/base/Timer", 79, "GTimer::GetTimeH"};
inline constexpr GLogLocation kTimerGetTimeMs{"core/base/Timer", 98, "GTimer::GetTimeMs"};
inline constexpr GLogLocation kTimerStartPeriod{"core/base/Timer", 111, "GTimer::StartPeriod"};
inline constexpr GLogLocation kTimerEndPeriodH{"core/base/Timer", 119, "GTimer::EndPeriodH"};
inline constexpr GLogLocation kTimerStopTime{"core/base/Timer", 141, "GTimer::StopTime"};

// core/base/VideoTimer
inline constexpr GLogLocation kVideoTimerFrequency{"core/base/VideoTimer", 36, "GVideoTimer::GVideoTimer"};
inline constexpr GLogLocation kVideoTimerStart{"core/base/VideoTimer", 40, "GVideoTimer::GVideoTimer"};
inline constexpr GLogLocation kVideoTimerGetTimeMs{"core/base/VideoTimer", 59, "GVideoTimer::GetTimeMs"};
inline constexpr GLogLocation kVideoTimerStartTime{"core/base/VideoTimer", 74, "GVideoTimer::StartTime"};
inline constexpr GLogLocation kVideoTimerStopTime{"core/base/VideoTimer", 86, "GVideoTimer::StopTime"};

// core/dstruct/BaseObject
inline constexpr GLogLocation kBaseObjectReferenced{"core/dstruct/BaseObject", 16,
                                                    "GBaseObject::~GBaseObject"};

// core/dstruct/HandleMgr
inline constexpr GLogLocation kHandleMgrKindTaken{"core/dstruct/HandleMgr", 8,
                                                  "GHandleMgr::RegisterHandleID"};

// core/io/FileSystem
inline constexpr GLogLocation kFileSystemArchiveOpen{"core/io/FileSystem", 99, "GFileSystem::OpenArchive"};
inline constexpr GLogLocation kFileSystemArchiveHeader{"core/io/FileSystem", 110, "GFileSystem::OpenArchive"};
// Both a failed status and a failed directory read.
inline constexpr GLogLocation kFileSystemArchiveRead{"core/io/FileSystem", 117, "GFileSystem::OpenArchive"};
inline constexpr GLogLocation kFileSystemArchiveDirectory{"core/io/FileSystem", 119,
                                                          "GFileSystem::OpenArchive"};
inline constexpr GLogLocation kFileSystemLookupArchive{"core/io/FileSystem", 130,
                                                       "GFileSystem::LookupArchive"};
inline constexpr GLogLocation kFileSystemOpenWrite{"core/io/FileSystem", 286, "GFileSystem::OpenWrite"};
inline constexpr GLogLocation kFileSystemCreatePath{"core/io/FileSystem", 321, "GFileSystem::CreatePath"};
inline constexpr GLogLocation kFileSystemFindFiles{"core/io/FileSystem", 565, "GFileSystem::FindFiles"};

// core/io/Stream
inline constexpr GLogLocation kStreamGetHandle{"core/io/Stream", 25, "GStream::GetHandle"};

// core/templates/Array: GArray<T>::Insert, Remove, Clear, Resize
inline constexpr GLogLine kArrayInsert{"core/templates/Array", 86};
inline constexpr GLogLine kArrayRemove{"core/templates/Array", 116};
inline constexpr GLogLine kArrayClearDamaged{"core/templates/Array", 141};
inline constexpr GLogLine kArrayResizeDamaged{"core/templates/Array", 158};

// core/templates/BaseString: GBaseString<T>::operator []
inline constexpr GLogLine kBaseStringIndex{"core/templates/BaseString", 315};

// core/templates/DEQueue: GDEQueue<T>::RemoveBottom
inline constexpr GLogLine kDEQueueRemoveBottom{"core/templates/DEQueue", 98};

// core/templates/Handle: GHandleHeap<T,N>::GHandleHeap
inline constexpr GLogLine kHandleHeapUnknownKind{"core/templates/Handle", 51};

// core/templates/Heap: GHeap<T>::Remove
inline constexpr GLogLine kHeapRemove{"core/templates/Heap", 100};

// core/templates/List: GList<T>::Delete, GetDataPointer, operator ++
inline constexpr GLogLine kListDelete{"core/templates/List", 77};
inline constexpr GLogLine kListGetDataPointer{"core/templates/List", 123};
inline constexpr GLogLine kListAtTail{"core/templates/List", 130};

// core/templates/Stack: GStack<T>::Pop, Peek
inline constexpr GLogLine kStackPop{"core/templates/Stack", 42};
inline constexpr GLogLine kStackPeek{"core/templates/Stack", 58};
} // namespace GLogLocations
