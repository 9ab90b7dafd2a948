// The lexer: token kinds and texts, positions, comments, strings, bad
// symbols and the word-length limit.
#include "CompilerTestHost.h"

#include <gtest/gtest.h>

namespace {

// A null token text is stored as "<null>", so end and bad tokens compare like any other token.
struct TokenSeen {
    int32_t kind;
    std::string text;
    bool operator==(const TokenSeen& o) const { return kind == o.kind && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const TokenSeen& t)
{
    return os << "{" << t.kind << ", \"" << t.text << "\"}";
}

// The tokenizer is given nullptr and reads the text set on the host. Tokens are copied out before
// the list is freed, so the result outlives it.
std::vector<TokenSeen> Lex(CompilerTestHost& host, const std::string& text, bool* ok = nullptr)
{
    host.text = text;
    STokenList list{};
    bool result = Code_Phase1_Tokenize(nullptr, &list);
    if (ok) *ok = result;
    std::vector<TokenSeen> out;
    for (int i = 0; i < list.count; i++)
        out.push_back({list.tokens[i].kind, list.tokens[i].text ? list.tokens[i].text : "<null>"});
    Code_Phase1_FreeTokens(&list);
    return out;
}

// The expected last token: end of text with a null text.
const TokenSeen END{TOKEN_END, "<null>"};

struct LexCase {
    const char* text;
    std::vector<TokenSeen> tokens;  // END is appended
};

TEST(Code_Phase1, TokenTable)
{
    // Kinds seen here: 0 names, 1 numbers, 2 strings, -1 a bad symbol. An unclosed string such as
    // 'abc keeps its text with two spaces appended. "$" alone is a number, and "1..2" splits into
    // "1." and ".2". The bytes \xC3\xA9 are skipped without a token. "x+++y" has no increment
    // operator, so it gives three plus signs.
    const LexCase cases[] = {
        {"x = 5;", {{0, "x"}, {101, "="}, {1, "5"}, {108, ";"}}},
        {"a <> b != c", {{0, "a"}, {207, "<>"}, {0, "b"}, {207, "!="}, {0, "c"}}},
        {"a := 1", {{0, "a"}, {101, ":="}, {1, "1"}}},
        {"/*/word", {{0, "word"}}},
        {"/* a */ b /* unclosed", {{0, "b"}}},
        {"a // comment", {{0, "a"}}},
        {"a // comment\nb", {{0, "a"}, {0, "b"}}},
        {"a // comment\r\nb", {{0, "a"}, {0, "b"}}},
        {"$ff $", {{1, "$ff"}, {1, "$"}}},
        {"$10g", {{1, "$10"}, {0, "g"}}},
        {".5", {{1, ".5"}}},
        {"a.b", {{0, "a"}, {112, "."}, {0, "b"}}},
        {"1.2.3", {{1, "1.2"}, {1, ".3"}}},
        {"1.", {{1, "1."}}},
        {"1..2", {{1, "1."}, {1, ".2"}}},
        {"'say \"hi\"' \"it's\"", {{2, "say \"hi\""}, {2, "it's"}}},
        {"'two\nlines'", {{2, "two\nlines"}}},
        {"''", {{2, ""}}},
        {"'abc", {{2, "abc  "}}},
        {"If if IF", {{0, "If"}, {13, "if"}, {0, "IF"}}},
        {"globalvar globalvars abcdefghij", {{30, "globalvar"}, {0, "globalvars"}, {0, "abcdefghij"}}},
        // words that share a keyword's first letter or length but are no keyword
        {"di dox doo wit withs ends cas x", {{0, "di"}, {0, "dox"}, {0, "doo"}, {0, "wit"}, {0, "withs"}, {0, "ends"}, {0, "cas"}, {0, "x"}}},
        {"do div default dd", {{17, "do"}, {214, "div"}, {28, "default"}, {0, "dd"}}},
        {"a#", {{0, "a"}, {-1, "<null>"}}},
        {"a@", {{0, "a"}, {-1, "<null>"}}},
        {"_a1 a_b 9a", {{0, "_a1"}, {0, "a_b"}, {1, "9"}, {0, "a"}}},
        {"\xC3\xA9x", {{0, "x"}}},
        {"a\x01\x7F", {{0, "a"}, {-1, "<null>"}}},
        {"{ } begin end", {{11, "{"}, {12, "}"}, {11, "begin"}, {12, "end"}}},
        {"a&&b||c^^d", {{0, "a"}, {201, "&&"}, {0, "b"}, {202, "||"}, {0, "c"}, {216, "^^"}, {0, "d"}}},
        {"x+++y", {{0, "x"}, {210, "+"}, {210, "+"}, {210, "+"}, {0, "y"}}},
        {"x+=-1", {{0, "x"}, {102, "+="}, {211, "-"}, {1, "1"}}},
        {"a<<=b", {{0, "a"}, {221, "<<"}, {101, "="}, {0, "b"}}},
        {"", {}},
        {"   \t\r\n", {}},
    };
    CompilerTestHost host;
    for (const LexCase& c : cases) {
        bool ok = false;
        std::vector<TokenSeen> got = Lex(host, c.text, &ok);
        std::vector<TokenSeen> want = c.tokens;
        // Tokenizing stops at a bad symbol without an end token, so END is appended only when the
        // case does not end in kind -1.
        if (want.empty() || want.back().kind != -1) want.push_back(END);
        EXPECT_EQ(got, want) << "text: " << c.text;
    }
}

TEST(Code_Phase1, KeywordsAndOperators)
{
    // Each word alone must give itself plus END. Aliases share a kind: and/&&, or/||, not/!,
    // xor/^^, mod/%, !=/<>, :=/=, and {/begin, }/end.
    const std::pair<const char*, int32_t> words[] = {
        {"begin", 11}, {"end", 12},     {"if", 13},        {"then", 14},      {"else", 15},
        {"while", 16}, {"do", 17},      {"for", 18},       {"until", 19},     {"repeat", 20},
        {"exit", 21},  {"break", 22},   {"continue", 23},  {"with", 24},      {"return", 25},
        {"switch", 26}, {"case", 27},   {"default", 28},   {"var", 29},       {"globalvar", 30},
        {"and", 201},  {"or", 202},     {"not", 203},      {"div", 214},      {"mod", 215},
        {"xor", 216},  {":=", 101},     {"+=", 102},       {"-=", 103},       {"*=", 104},
        {"/=", 105},   {"&&", 201},     {"&=", 115},       {"||", 202},       {"|=", 114},
        {"<=", 205},   {"<>", 207},     {"<<", 221},       {"==", 206},       {"!=", 207},
        {">=", 208},   {">>", 222},     {"^=", 116},       {"^^", 216},       {"!", 203},
        {"%", 215},    {"&", 218},      {"(", 106},        {")", 107},        {"*", 212},
        {"+", 210},    {",", 109},      {"-", 211},        {".", 112},        {"/", 213},
        {":", 113},    {";", 108},      {"<", 204},        {"=", 101},        {">", 209},
        {"[", 110},    {"]", 111},      {"^", 219},        {"{", 11},         {"|", 217},
        {"}", 12},     {"~", 220},
    };
    CompilerTestHost host;
    for (auto& [text, kind] : words) {
        std::vector<TokenSeen> got = Lex(host, text);
        ASSERT_EQ(got.size(), 2u) << text;
        EXPECT_EQ(got[0].kind, kind) << text;
        EXPECT_EQ(got[0].text, text);
    }
}

TEST(Code_Phase1, Positions)
{
    CompilerTestHost host;
    // Traced offsets: "ab" starts at 0 and "=" at 3. The quote is at 5, so the string's text
    // starts at 6. The comment runs to the newline at 14, two spaces follow, and "$" is at 17.
    host.text = "ab = 'xy' // c\n  $1f";
    STokenList list{};
    ASSERT_TRUE(Code_Phase1_Tokenize(nullptr, &list));
    ASSERT_EQ(list.count, 5);
    EXPECT_EQ(list.tokens[0].position, 0);
    EXPECT_EQ(list.tokens[1].position, 3);
    EXPECT_EQ(list.tokens[2].position, 6);   // after the opening quote
    EXPECT_EQ(list.tokens[3].position, 17);  // the "$"
    EXPECT_EQ(list.tokens[4].kind, TOKEN_END);
    // The end token sits at or past the text's length.
    EXPECT_GE(list.tokens[4].position, (int32_t)host.text.size());
    Code_Phase1_FreeTokens(&list);
    // Freeing nulls the token pointer and zeroes the count, so freeing again or reusing the list
    // is harmless.
    EXPECT_EQ(list.tokens, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(Code_Phase1, BadSymbolStopsWithMessage)
{
    struct Case {
        const char* text;
        int32_t position;
        int listed;  // tokens in the list, the bad one included
    };
    // listed counts the tokens up to and including the bad one. "x = 1 # 2" gives x, =, 1 and the
    // bad token, which is 4; "#" sits at offset 6, and nothing after it is listed.
    const Case cases[] = {
        {"#", 0, 1},
        {"x = 1 # 2", 6, 4},
        {"a @", 2, 2},
        {"?", 0, 1},
        {"`", 0, 1},
        {"\\", 0, 1},
    };
    CompilerTestHost host;
    for (const Case& c : cases) {
        // The host is reused, so the error flag is cleared before each case.
        host.errorFlag = false;
        host.text = c.text;
        STokenList list{};
        EXPECT_FALSE(Code_Phase1_Tokenize(nullptr, &list)) << c.text;
        EXPECT_EQ(host.errorMessage, "Unexpected symbol.");
        EXPECT_EQ(host.errorPosition, c.position) << c.text;
        ASSERT_EQ(list.count, c.listed) << c.text;
        EXPECT_EQ(list.tokens[c.listed - 1].kind, TOKEN_BAD);
        Code_Phase1_FreeTokens(&list);
    }
}

TEST(Code_Phase1, NullTextIsEmpty)
{
    CompilerTestHost host;
    STokenList list{};
    // A null text tokenizes like an empty one, to the end token alone.
    ASSERT_TRUE(Code_Phase1_TokenizeText(nullptr, nullptr, &list));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.tokens[0].kind, TOKEN_END);
    Code_Phase1_FreeTokens(&list);
}

// A word of 511 characters is a name; a longer one is refused with an error
// at its first character, never copied into a fixed buffer.
TEST(Code_Phase1, WordLengthLimit)
{
    CompilerTestHost host;
    // A word exactly CODE_MAX_WORD_LENGTH long is accepted whole.
    std::string longest(CODE_MAX_WORD_LENGTH, 'a');
    bool ok = false;
    std::vector<TokenSeen> got = Lex(host, "x = " + longest, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].text, longest);

    for (size_t length : {512u, 513u, 100000u}) {
        host.errorFlag = false;
        got = Lex(host, "x = " + std::string(length, 'b') + ";", &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(host.errorMessage, "Identifier too long.");
        // Offset 4 is the first character after "x = ", where the long word begins.
        EXPECT_EQ(host.errorPosition, 4);
    }

    // Strings and numbers have no length limit.
    std::string big(200000, 'q');
    // A 200000-character string and a 5000-digit number both come back whole, plus END.
    got = Lex(host, "'" + big + "' " + std::string(5000, '7'), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, big);
    EXPECT_EQ(got[1].text.size(), 5000u);
}

// The scan buffer is kept between texts: a short text after a long one must
// not see the long one's leftovers, and a longer one after it must fit.
TEST(Code_Phase1, ScanBufferReuse)
{
    CompilerTestHost host;
    std::string longText(10000, ' ');
    longText += "tail";
    // The 10000 spaces force the buffer to grow. The next text, 'ab, must still get "ab  " with no
    // leftovers; the doubled text is "tail", spaces, "tail" again, which gives 3 tokens.
    EXPECT_EQ(Lex(host, longText).size(), 2u);
    EXPECT_EQ(Lex(host, "'ab").front().text, "ab  ");
    std::vector<TokenSeen> got = Lex(host, longText + longText);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "tail");
    // After the buffer is released, tokenizing must start again from nothing.
    Code_Phase1_Free();
    EXPECT_EQ(Lex(host, "a").size(), 2u);
}

TEST(Code_Phase1, ManyTokens)
{
    CompilerTestHost host;
    std::string text;
    // Each line "aN=N;" gives 4 tokens, so 20000 lines give 80000 plus END, which is 80001. The
    // last line's name is at index 4 × 19999.
    for (int i = 0; i < 20000; i++) (((text += "a") += std::to_string(i)) += "=") += std::to_string(i) += ";\n";
    host.text = text;
    STokenList list{};
    ASSERT_TRUE(Code_Phase1_Tokenize(nullptr, &list));
    EXPECT_EQ(list.count, 80001);
    EXPECT_STREQ(list.tokens[4 * 19999].text, "a19999");
    Code_Phase1_FreeTokens(&list);
}

} // namespace
