// Every broken container invariant stops the program with exit code 1 and
// one located log line: the template's header, the line, the instance's
// function text and the message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/ContainerTestSupport.h"
#include "core/base/Logger.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "core/templates/Heap.h"
#include "core/templates/List.h"
#include "core/templates/Stack.h"
#include "support/TempDir.h"

namespace
{
struct GFoundFile
{
    int Size;
};
struct GForeignClass
{
    int Kind;
};
} // namespace

// The registered text is what a message shows between the angle brackets: GArray<GFoundFile> is
// logged as GArray<struct GFoundFile>. GForeignClass is registered with a GRTTI qualifier it does
// not have here, which shows that the text comes from the registration and not from the C++ name.
G_TYPE_NAME(GFoundFile, "struct GFoundFile")
G_TYPE_NAME(GForeignClass, "struct GRTTI::GForeignClass")

namespace
{
// An array whose count is set while its block is null, the state the
// damage check exists for (the layout is data, count, capacity).
template <typename T> void WithDamagedArray(const std::function<void(GArray<T>&)>& use)
{
    struct Fields
    {
        void* Data;
        int32 Count;
        int32 Capacity;
    };
    // Only the size is compared, so a change in the order of GArray's fields has to be carried
    // over to Fields by hand.
    static_assert(sizeof(Fields) == sizeof(GArray<T>));
    // Raw storage keeps GArray's constructor and destructor from running on the damaged state.
    alignas(GArray<T>) unsigned char raw[sizeof(GArray<T>)];
    const Fields damaged = {nullptr, 3, 0};
    std::memcpy(raw, &damaged, sizeof damaged);
    use(*reinterpret_cast<GArray<T>*>(raw));
}

// Name is also the base name of the log file, so it must be usable in a path. Run has to end the
// process; a case that returns fails.
struct PanicCase
{
    const char* Name;
    std::function<void()> Run;
    const char* LogLine; // without the line end
};

class ContainerPanicTest : public testing::Test
{
protected:
    // The child must write into this test's own folder: fork, not re-exec.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    // Runs one case in a child with its own log file and checks both outputs: stderr against a
    // pattern derived from LogLine, and the log for LogLine itself with its CRLF.
    void Expect(const PanicCase& c)
    {
        SCOPED_TRACE(c.Name);
        const std::string log = Dir / (std::string(c.Name) + ".log");
        // The box text on stderr is "function: message".
        std::string box = std::strstr(c.LogLine, ": ") + 2;
        // The location before the first ": " is already dropped, and this removes the eight
        // characters of the panic mark. "core/templates/Stack(58): GStack<int>::Peek: <Panic>
        // stack is empty" becomes "GStack<int>::Peek: stack is empty". LogLine must contain both
        // marks, or the search results cannot be used.
        box.erase(box.find("<Panic> "), 8);
        std::string pattern;
        for (const char* p = box.c_str(); *p; ++p)
        {
            // EXPECT_EXIT reads its last argument as a regular expression, so special characters
            // are escaped: "invalid index (1)" becomes "invalid index \(1\)".
            if (std::strchr("()[]{}*+?.^$|\\", *p))
                pattern += '\\';
            pattern += *p;
        }
        // The log is opened inside the child, which leaves the logger of the test process
        // untouched.
        EXPECT_EXIT(
            {
                GLogger::OpenLogFile(log.c_str(), nullptr, 1);
                c.Run();
            },
            testing::ExitedWithCode(1), pattern);
        const std::string text = ReadWholeFile(log);
        EXPECT_NE(text.find(std::string(c.LogLine) + "\r\n"), std::string::npos) << text;
    }

    TempDir Dir;
};
} // namespace

TEST_F(ContainerPanicTest, ArrayChecks)
{
    // The number in brackets after the path is compared literally, so these cases pin it together
    // with the wording. An index equal to the count is already invalid for Remove: index 1 is
    // refused with one element.
    const PanicCase cases[] = {
        {"RemovePastTheEnd",
         []
         {
             GArray<int> a;
             a.Add(1);
             a.Remove(1);
         },
         "core/templates/Array(116): GArray<int>::Remove: <Panic> invalid index (1) Size = 1"},
        {"RemoveNegative",
         []
         {
             GArray<GFoundFile> a;
             a.Remove(-1);
         },
         "core/templates/Array(116): GArray<struct GFoundFile>::Remove: <Panic> invalid index (-1) Size = 0"},
        {"InsertPastCount",
         []
         {
             GArray<int> a;
             a.Add(1);
             a.Insert(2);
         },
         "core/templates/Array(86): GArray<int>::Insert: <Panic> invalid index (2)"},
        {"InsertNegative",
         []
         {
             GArray<float> a;
             a.Insert(-1);
         },
         "core/templates/Array(86): GArray<float>::Insert: <Panic> invalid index (-1)"},
        {"ClearDamaged", [] { WithDamagedArray<int>([](GArray<int>& a) { a.Clear(0); }); },
         "core/templates/Array(141): GArray<int>::Clear: <Panic> Array is damaged"},
        {"ResizeDamaged", [] { WithDamagedArray<GTracked>([](GArray<GTracked>& a) { a.Resize(5); }); },
         "core/templates/Array(158): GArray<struct GTracked>::Resize: <Panic> Array is damaged"},
    };
    for (const PanicCase& c : cases)
        Expect(c);
}

// The brackets are escaped by hand because these patterns do not pass through Expect.
TEST_F(ContainerPanicTest, ArrayRefusesANegativeCount)
{
    // Not a located line of the old layout; only the message is checked.
    EXPECT_EXIT({ GArray<int>().Resize(-2); }, testing::ExitedWithCode(1),
                "GArray<int>::Resize: invalid size \\(-2\\)");
    EXPECT_EXIT({ GArray<int>().Clear(-1); }, testing::ExitedWithCode(1),
                "GArray<int>::Clear: invalid size \\(-1\\)");
}

TEST_F(ContainerPanicTest, StackListHeapAndQueueChecks)
{
    // Where a case makes several calls, the earlier ones are legal and only the last breaks a
    // rule.
    const PanicCase cases[] = {
        {"PopEmpty", [] { GStack<int64>().Pop(); },
         "core/templates/Stack(42): GStack<__int64>::Pop: <Panic> stack is empty"},
        {"PopPastTheLast",
         []
         {
             GStack<GForeignClass*> s;
             s.Push(nullptr);
             s.Pop();
             s.Pop();
         },
         "core/templates/Stack(42): GStack<struct GRTTI::GForeignClass *>::Pop: <Panic> stack is empty"},
        {"PeekEmpty", [] { GStack<int>().Peek(); },
         "core/templates/Stack(58): GStack<int>::Peek: <Panic> stack is empty"},
        {"ListValueOfEmpty",
         []
         {
             // A new list has no current item. The arrow operator is expected to report under the
             // name GetDataPointer.
             GList<int> l;
             *l.operator->() = 1;
         },
         "core/templates/List(123): GList<int>::GetDataPointer: <Panic> no current item"},
        {"ListValueAfterTheEnd",
         []
         {
             GList<GTracked> l;
             l.AddTail(GTracked(1));
             ++l;
             l.GetDataPointer();
         },
         "core/templates/List(123): GList<struct GTracked>::GetDataPointer: <Panic> no current item"},
        {"ListDeleteWithoutCurrent",
         []
         {
             // AddTail makes the new node current. The first Delete removes it, and as no node
             // follows, the second finds no current item.
             GList<int> l;
             l.AddTail(1);
             l.Delete();
             l.Delete();
         },
         "core/templates/List(77): GList<int>::Delete: <Panic> no current item"},
        {"ListIncrementAtTail",
         []
         {
             // The first step from the last node to the position behind it is allowed; only the
             // step from there stops.
             GList<int> l;
             l.AddTail(1);
             ++l;
             ++l;
         },
         "core/templates/List(130): GList<int>::operator ++: <Panic> already at the tail of the list"},
        {"HeapRemoveFree",
         []
         {
             // Slot 0 is below the count of 2 both times, so the second call is refused because
             // the slot is already free, not because of its range.
             GHeap<int> h;
             h.Add();
             h.Add();
             h.Remove(0);
             h.Remove(0);
         },
         "core/templates/Heap(100): GHeap<int>::Remove: <Panic> invalid index (0)"},
        {"HeapRemoveNegative", [] { GHeap<GFoundFile>().Remove(-1); },
         "core/templates/Heap(100): GHeap<struct GFoundFile>::Remove: <Panic> invalid index (-1)"},
        {"HeapRemovePastCount",
         []
         {
             GHeap<int> h;
             h.Add();
             h.Remove(1);
         },
         "core/templates/Heap(100): GHeap<int>::Remove: <Panic> invalid index (1)"},
        {"QueueRemoveEmpty",
         []
         {
             // One element is added and removed, so the second RemoveBottom meets a queue that has
             // been used and emptied.
             GDEQueue<uint32> q;
             q.AddTop();
             q.RemoveBottom();
             q.RemoveBottom();
         },
         "core/templates/DEQueue(98): GDEQueue<unsigned int>::RemoveBottom: <Panic> queue is already empty!"},
    };
    for (const PanicCase& c : cases)
        Expect(c);
}
