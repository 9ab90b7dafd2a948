// The value rules of the compiled scripts: equality, truth, ordering with the
// math epsilon, sums of numbers and texts, the quarter turn, and the growing
// message buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game_Native.h"

namespace {

// Holds one SValue for a test and frees it on destruction; it starts undefined, and because a move
// constructor is declared it cannot be copied, so only one Owned ever frees a given value.
struct Owned {
    SValue v = GameUndefined();
    Owned() = default;
    explicit Owned(double d) { SValue_SetReal(&v, d); }
    explicit Owned(const char* s) { SValue_SetString(&v, s); }
    // Sets the 32-bit integer kind; the case tables below expect it to compare and add differently
    // from a real.
    static Owned Int32(int32_t i)
    {
        Owned o;
        SValue_SetInt32(&o.v, i);
        return o;
    }
    // The source is reset to undefined so that its destructor frees nothing the new Owned now
    // holds.
    Owned(Owned&& o) : v(o.v) { o.v = GameUndefined(); }
    ~Owned() { SValue_Free(&v); }
};

// The epsilon lies between 5e-11 and 1e-9: reals that far apart are equal or not, and any two
// values of different kinds are unequal.
TEST(GameValues, EqualityNeedsOneKindAndComparesWithinTheEpsilon)
{
    struct Case {
        const char* what;
        Owned a, b;
        bool equal;
    };
    Case cases[] = {
        {"reals within the epsilon", Owned(3.0), Owned(3.0 + 5e-11), true},
        {"reals beyond the epsilon", Owned(3.0), Owned(3.0 + 1e-9), false},
        {"same texts", Owned("ab"), Owned("ab"), true},
        {"other texts", Owned("ab"), Owned("abc"), false},
        {"real and text of it", Owned(1.0), Owned("1"), false},
        {"two undefined", Owned(), Owned(), true},
        {"undefined and real 0", Owned(), Owned(0.0), false},
        {"32-bit integers never", Owned::Int32(4), Owned::Int32(4), false},
        {"32-bit integer and real", Owned::Int32(4), Owned(4.0), false},
    };
    // Each case's operands stay owned by the array, so they are freed once when it goes out of
    // scope.
    for (const Case& c : cases) EXPECT_EQ(Game_Equal(&c.a.v, &c.b.v), c.equal) << c.what;

    // A string value without text equals nothing, not even itself.
    Owned missing;
    // A null text gives a string kind with no characters behind it.
    SValue_SetString(&missing.v, nullptr);
    EXPECT_FALSE(Game_Equal(&missing.v, &missing.v));
}

// Truth is a real above 0.5: 0.5 itself, negatives and NaN are false, while 0.5000001 is true.
TEST(GameValues, TruthOrderAndLoopBounds)
{
    const struct {
        double value;
        bool truth;
    } truths[] = {{0.5, false}, {0.5000001, true}, {1, true}, {-3, false}, {NAN, false}};
    for (const auto& t : truths) {
        Owned v(t.value);
        EXPECT_EQ(Game_IsTrue(&v.v), t.truth) << t.value;
        Owned n;
        Game_Not(&n.v, &v.v);
        // Game_Not writes the real 1.0 for a false operand and 0.0 for a true one.
        EXPECT_EQ(n.v.val, t.truth ? 0.0 : 1.0) << t.value;
    }
    Owned text("5");
    EXPECT_FALSE(Game_IsTrue(&text.v)) << "a text has no number";

    // Differences inside the epsilon are neither less nor greater.
    EXPECT_FALSE(Game_Less(1.0, 1.0 + 5e-11));
    EXPECT_TRUE(Game_Less(1.0, 1.0 + 1e-9));
    EXPECT_FALSE(Game_Greater(1.0 + 5e-11, 1.0));
    EXPECT_TRUE(Game_Greater(0.0, -1.0));

    // A loop bound that is not a real ends the loop at once.
    Owned three(3.0), threeText("3"), none;
    Owned int3 = Owned::Int32(3);
    // Only a real bound is compared: 2 < 3 continues, 3 < 3 stops, and a text, undefined or 32-bit
    // bound stops at once even with counter 0.
    EXPECT_TRUE(Game_LoopLess(2, &three.v));
    EXPECT_FALSE(Game_LoopLess(3, &three.v));
    EXPECT_FALSE(Game_LoopLess(0, &threeText.v));
    EXPECT_FALSE(Game_LoopLess(0, &none.v));
    EXPECT_FALSE(Game_LoopLess(0, &int3.v));
}

TEST(GameValues, SumsOfNumbersAndTextsAndTheQuarterTurn)
{
    Owned out;
    Owned a(2.5), b(4.0);
    Game_Sum(&out.v, &a.v, &b.v);
    EXPECT_EQ(out.v.val, 6.5);

    Owned s("x = "), n(7.0);
    Game_Sum(&out.v, &s.v, &n.v);
    ASSERT_TRUE(SValue_IsString(&out.v));
    EXPECT_STREQ(out.v.str, "x = 7");
    // The output and the left operand are one value here, so the sum must read the old text before
    // replacing it.
    Game_Sum(&out.v, &out.v, &s.v);
    EXPECT_STREQ(out.v.str, "x = 7x = ") << "the target may be the left operand";

    Owned undefined;
    Game_Sum(&out.v, &undefined.v, &b.v);
    // An undefined operand makes the sum undefined, whatever the other operand is.
    EXPECT_EQ(SValue_Kind(&out.v), (uint32_t)VALUE_UNDEFINED);

    const struct {
        double in, out;
    } quarters[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 0}, {-2, -1}, {3.5, 0.5}};
    for (const auto& q : quarters) {
        Owned d(q.in);
        Game_NextQuarter(&d.v, &d.v);
        EXPECT_EQ(d.v.val, q.out) << q.in;
    }
}

TEST(GameValues, AddingANumberChangesOnlyReals)
{
    Owned real(1.5);
    Game_AddNumber(&real.v, 2.0);
    EXPECT_EQ(real.v.val, 3.5);
    Owned undefined;
    Game_AddNumber(&undefined.v, 2.0);
    EXPECT_EQ(SValue_Kind(&undefined.v), (uint32_t)VALUE_UNDEFINED);
    Owned i = Owned::Int32(4);
    Game_AddNumber(&i.v, 2.0);
    // The 32-bit value is left as it was, 4, rather than becoming 6.
    EXPECT_EQ(i.v.v32, 4);
}

// Capacity is the bytes needed including the terminator times 1.5, rounded down: "12" needs 3 and
// gets 4, "12: " needs 5 and gets 7, and 40 more letters need 45 and get 67; empty or null pieces
// need nothing new.
TEST(GameText, PiecesGrowOneBufferByHalfAgainTheNeed)
{
    GameText text;
    EXPECT_STREQ(text.Text(), "");
    text.Append("12");
    EXPECT_EQ(text.Capacity(), 4u) << "3 bytes needed, one and a half times that";
    text.Append(": ");
    EXPECT_EQ(text.Capacity(), 7u);
    text.Append("");
    text.Append(nullptr);
    EXPECT_EQ(text.Capacity(), 7u);
    std::string longer(40, 'a');
    text.Append(longer.c_str());
    EXPECT_EQ(text.Capacity(), 67u);
    EXPECT_EQ(std::string(text.Text()), "12: " + longer);
}

} // namespace
