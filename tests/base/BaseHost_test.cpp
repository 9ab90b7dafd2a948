// The base layer's reports upwards: through the host table when the layers
// above have filled it, to standard error while they have not.
#include "base/BaseHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Collects what the host callbacks receive during a test, one line per report.
std::string g_Seen;

// Each test starts and ends with an empty host table, so reports fall back to standard error
// unless the test fills the table.
class BaseHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_BaseHost = {};
        g_Seen.clear();
    }
    void TearDown() override { g_BaseHost = {}; }
};

} // namespace

TEST_F(BaseHostTest, WithoutAHostReportsGoToStandardError)
{
    testing::internal::CaptureStderr();
    Base_RuntimeError("%s argument incorrect type", "fwl_f");
    Base_RuntimeNotice("Data structure with index does not exist.");
    Base_FatalMessage("Out of Memory!", "Fatal Memory Error");
    Base_FatalMessage("no caption", "");
    Base_WriteToStderr(nullptr, nullptr);
    // In the fallback the error is formatted printf-style. A fatal message prints its caption, a
    // colon and its text, or the text alone when the caption is empty. Two null arguments give a
    // bare newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fwl_f argument incorrect type\nData structure with index does not exist.\n"
              "Fatal Memory Error: Out of Memory!\nno caption\n\n");
    EXPECT_STREQ(Base_CurrentFunctionName(), "");
}

TEST_F(BaseHostTest, AFilledHostTakesEveryReport)
{
    g_BaseHost.runtimeError = [](const char* message) { g_Seen += std::string("error|") + message + "\n"; };
    g_BaseHost.runtimeNotice = [](const char* message) { g_Seen += std::string("notice|") + message + "\n"; };
    g_BaseHost.currentFunctionName = [] { return "fwl_name"; };
    g_BaseHost.fatalMessage = [](const char* text, const char* caption) {
        g_Seen += std::string("fatal|") + caption + "|" + text + "\n";
    };
    testing::internal::CaptureStderr();
    Base_RuntimeError("%s conversion results in loss of data", Base_CurrentFunctionName());
    Base_RuntimeNotice("Invalid list index for value");
    Base_FatalMessage("Out of Memory!", "Fatal Memory Error");
    // With every callback filled, nothing reaches standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_Seen, "error|fwl_name conversion results in loss of data\nnotice|Invalid list index for value\n"
                      "fatal|Fatal Memory Error|Out of Memory!\n");

    // A host without a name to give leaves it empty rather than null.
    g_BaseHost.currentFunctionName = [] { return (const char*)nullptr; };
    EXPECT_STREQ(Base_CurrentFunctionName(), "");
}

// A 3000-character name formatted into the message comes back as 1023 characters, all of them from
// the name, so the rest of the format never appears.
TEST_F(BaseHostTest, LongErrorsAreCutToTheInterpretersTextSize)
{
    g_BaseHost.runtimeError = [](const char* message) { g_Seen = message; };
    std::string name(3000, 'n');
    Base_RuntimeError("%s argument incorrect type", name.c_str());
    EXPECT_EQ(g_Seen, std::string(1023, 'n'));
}
