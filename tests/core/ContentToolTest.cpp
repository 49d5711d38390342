// The content makers' shared command line: the exit codes build rules rely
// on, the folder handed to the maker, and what is reported on failure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/support/ContentTool.h"

namespace
{
// Runs the tool line with a maker that records its folder and answers ok
// (failing with `why` otherwise); the exit code, the folders seen, stderr.
struct Outcome
{
    int Code;
    std::vector<std::string> Roots;
    std::string Errors;
};

Outcome RunTool(std::vector<std::string> words, bool ok = true, const std::string& why = "")
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    Outcome outcome{0, {}, {}};
    testing::internal::CaptureStderr();
    outcome.Code = RunContentTool(int(argv.size()), argv.data(),
                                  [&](const std::string& root, std::string* failure)
                                  {
                                      outcome.Roots.push_back(root);
                                      if (!ok)
                                          *failure = why;
                                      return ok;
                                  });
    outcome.Errors = testing::internal::GetCapturedStderr();
    return outcome;
}
} // namespace

TEST(ContentToolTest, AnythingButOneFolderIsAUsageError)
{
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"maker"}, std::vector<std::string>{"maker", "a", "b"}})
    {
        const Outcome outcome = RunTool(words);
        EXPECT_EQ(outcome.Code, 2) << words.size();
        EXPECT_TRUE(outcome.Roots.empty());
        EXPECT_EQ(outcome.Errors, "usage: maker ROOT\n");
    }
}

TEST(ContentToolTest, TheMakerGetsTheFolderEndingInASlash)
{
    const struct
    {
        const char* Given;
        const char* Handed;
    } cases[] = {{"build/data", "build/data/"}, {"build/data/", "build/data/"}, {"/", "/"}, {"", ""}};
    for (const auto& c : cases)
    {
        const Outcome outcome = RunTool({"maker", c.Given});
        EXPECT_EQ(outcome.Code, 0) << c.Given;
        ASSERT_EQ(outcome.Roots.size(), 1u) << c.Given;
        EXPECT_EQ(outcome.Roots[0], c.Handed);
        EXPECT_EQ(outcome.Errors, "");
    }
}

TEST(ContentToolTest, AFailureExitsWithOneAndReportsItsText)
{
    Outcome outcome = RunTool({"maker", "data"}, false, "cannot write data/sky/clouds.tga");
    EXPECT_EQ(outcome.Code, 1);
    EXPECT_EQ(outcome.Errors, "maker: cannot write data/sky/clouds.tga\n");
    // A maker that reported for itself leaves the text empty: no blank line.
    outcome = RunTool({"maker", "data"}, false);
    EXPECT_EQ(outcome.Code, 1);
    EXPECT_EQ(outcome.Errors, "");
}
