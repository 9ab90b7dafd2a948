// error_last's one setter (used by the error report and by the variable):
// reuse of the block, texts taken from the block itself, clearing; and the
// argument slots released at shutdown.
#include <gtest/gtest.h>

#include <string>

#include "script/VM.h"
#include "script/VM_Error.h"

TEST(ErrorLast, SetterCopiesReusesAndClears)
{
    struct Step {
        const char* text;      // null clears; "@tail" takes the current text from its 3rd byte
        const char* expected;  // null: no text
    } steps[] = {
        {"a long first message", "a long first message"},
        {"short", "short"},
        {"@tail", "ort"},
        {"a text longer than every text before it", "a text longer than every text before it"},
        {"@tail", "text longer than every text before it"},
        {nullptr, nullptr},
        {"again", "again"},
    };
    for (const Step& s : steps) {
        std::string before = g_ErrorLast ? g_ErrorLast : "";
        if (s.text && std::string(s.text) == "@tail") Code_Error_SetLast(g_ErrorLast + 2);
        else Code_Error_SetLast(s.text);
        if (s.expected) {
            ASSERT_NE(g_ErrorLast, nullptr) << s.expected;
            EXPECT_STREQ(g_ErrorLast, s.expected) << "after " << before;
        } else {
            EXPECT_EQ(g_ErrorLast, nullptr);
        }
    }
    Code_Error_SetLast(nullptr);
}

TEST(Arguments, ShutdownReleasesWhatTheSlotsHold)
{
    SValue_SetString(&g_Arguments[0], "first");
    SValue_SetString(&g_Arguments[15], "last");
    SValue_SetReal(&g_Arguments[3], 2);
    g_ArgumentCount = 16;
    Code_FreeArguments();
    for (const SValue& a : g_Arguments) {
        uint32_t kind = a.kind & VALUE_KIND_MASK;
        EXPECT_TRUE(kind != VALUE_STRING && kind != VALUE_ARRAY);
    }
    EXPECT_EQ(g_ArgumentCount, 0);
}
