// The resolver: number evaluation, constants, calls and variable slots.
#include "CompilerTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Code_Phase2, NumberEvaluation)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"$10", 16},
        {"$ff", 255},
        {"$FF", 255},
        {"$aB", 171},
        {"$", 0},
        {"$7fffffff", 2147483647.0},
        {"0", 0},
        {"12.5", 12.5},
        {".5", 0.5},
        {"1.", 1},
        {"007", 7},
        // Digit by digit: 3 x 0.1, one rounding per step.
        {"0.3", 0.30000000000000004},
        {"0.7", 0.7000000000000001},
        {"1.1", 1.1},
        {"123456789012", 123456789012.0},
    };
    for (const Case& c : cases) {
        double v = Code_Phase2_NumberValue(c.text);
        EXPECT_EQ(v, c.value) << c.text;
    }
    // The result is not the double nearest to the decimal text.
    EXPECT_NE(Code_Phase2_NumberValue("0.3"), std::strtod("0.3", nullptr));
    EXPECT_EQ(Code_Phase2_NumberValue("0.3"), 3 * 0.1);
}

struct ItemSeen {
    int32_t kind;
    int32_t id;
    std::string value;  // constant: "r<number>" or "s<text>"
    int32_t position;
    bool operator==(const ItemSeen& o) const
    {
        return kind == o.kind && id == o.id && value == o.value && position == o.position;
    }
};

std::ostream& operator<<(std::ostream& os, const ItemSeen& t)
{
    return os << "{" << t.kind << ", " << t.id << ", " << t.value << ", " << t.position << "}";
}

// Resolves the text's tokens, either into an array of their own or over
// the tokens' array.
std::vector<ItemSeen> ResolveOnce(CompilerTestHost& host, const std::string& text, bool* ok, bool taking)
{
    host.text = text;
    STokenList tokens{};
    std::vector<ItemSeen> out;
    *ok = false;
    if (!Code_Phase1_Tokenize(nullptr, &tokens)) return out;
    SResolvedList items{};
    int32_t count = tokens.count;
    *ok = taking ? Code_Phase2_ResolveTaking(nullptr, &tokens, &items) : Code_Phase2_Resolve(nullptr, &tokens, &items);
    EXPECT_EQ(items.count, count);
    if (taking) {
        EXPECT_EQ(tokens.tokens, nullptr);
    }
    for (int i = 0; i < items.count; i++) {
        const SResolvedToken& t = items.items[i];
        const SValue* value = Code_Phase2_Value(&items, i);
        std::string v;
        if (SValue_IsString(value)) v = std::string("s") + value->str;
        else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "r%.17g", value->val);
            v = buf;
        }
        // A constant's id is where its value is kept; the value is what counts.
        out.push_back({t.kind, t.kind == RESOLVED_CONSTANT ? 0 : t.id, v, t.position});
    }
    Code_Phase2_Free(&items);
    Code_Phase1_FreeTokens(&tokens);
    return out;
}

std::vector<ItemSeen> Resolve(CompilerTestHost& host, const std::string& text, bool* ok)
{
    std::vector<ItemSeen> out = ResolveOnce(host, text, ok, false);
    bool okTaking = false;
    host.errorFlag = false;
    std::string message = host.errorMessage;
    EXPECT_EQ(ResolveOnce(host, text, &okTaking, true), out) << text;
    EXPECT_EQ(okTaking, *ok) << text;
    EXPECT_EQ(host.errorMessage, message) << text;
    return out;
}

TEST(Code_Phase2, ResolvesNamesCallsAndLiterals)
{
    CompilerTestHost host;
    bool ok = false;
    std::vector<ItemSeen> got = Resolve(host, "a = max(obj_player, 'q', 2.5) + speed + a + greeting;", &ok);
    EXPECT_TRUE(ok);
    const std::vector<ItemSeen> want = {
        {7, 100000, "r0", 0},   // a: first user variable
        {101, 0, "r0", 2},
        {6, 2, "r0", 4},        // max
        {106, 0, "r0", 7},
        {5, 0, "r0", 8},        // obj_player: the object's index
        {109, 0, "r0", 18},
        {5, 0, "sq", 21},       // the string, positioned after its quote
        {109, 0, "r0", 23},
        {5, 0, "r2.5", 25},
        {107, 0, "r0", 28},
        {210, 0, "r0", 30},
        {7, 2, "r0", 32},       // speed: built-in variable slot 2
        {210, 0, "r0", 38},
        {7, 100000, "r0", 40},  // a again: the same slot
        {210, 0, "r0", 42},
        {5, 0, "shello", 44},   // a string constant from the constant table
        {108, 0, "r0", 52},
        {-2, 0, "r0", 56},   // the scan position: the text and its three trailing blanks
    };
    EXPECT_EQ(got, want);
}

TEST(Code_Phase2, SlotsStayAcrossCompilations)
{
    CompilerTestHost host;
    bool ok = false;
    std::vector<ItemSeen> first = Resolve(host, "p q p", &ok);
    std::vector<ItemSeen> second = Resolve(host, "q r", &ok);
    EXPECT_EQ(first[0].id, 100000);
    EXPECT_EQ(first[1].id, 100001);
    EXPECT_EQ(first[2].id, 100000);
    EXPECT_EQ(second[0].id, 100001);
    EXPECT_EQ(second[1].id, 100002);
}

TEST(Code_Phase2, CallsAndTheirIds)
{
    CompilerTestHost host;
    bool ok = false;
    std::vector<ItemSeen> got = Resolve(host, "scr_move() script_execute(0) random (1)", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got[0].kind, 6);
    EXPECT_EQ(got[0].id, 100000);
    EXPECT_EQ(got[3].id, 499999);
    EXPECT_EQ(got[7].kind, 6);   // blanks between the name and "(" do not matter
    EXPECT_EQ(got[7].id, 3);
    // A name before "(" is always a call, never a constant or a variable.
    EXPECT_FALSE(Resolve(host, "obj_player(1)", &ok).empty());
    EXPECT_FALSE(ok);
}

// An unknown function stops resolving at that item: it becomes kind -1 with
// its position, and the items after it stay zero.
TEST(Code_Phase2, UnknownFunctionStops)
{
    CompilerTestHost host;
    bool ok = true;
    std::vector<ItemSeen> got = Resolve(host, "z = 1;\nnosuch(2, y);", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(host.errorMessage, "Unknown function or script: nosuch");
    EXPECT_EQ(host.errorPosition, 7);
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[4], (ItemSeen{-1, 0, "r0", 7}));
    for (size_t i = 5; i < got.size(); i++) EXPECT_EQ(got[i], (ItemSeen{0, 0, "r0", 0})) << i;
    // y, after the error, was never made a variable; z was.
    EXPECT_EQ(host.userVariables.size(), 1u);
}

} // namespace
