// The parser: tree shapes for every statement and operator level, the exact
// error messages with their positions, and the nesting limits.
#include "CompilerTestHost.h"

#include <gtest/gtest.h>

namespace {

struct ShapeCase {
    const char* text;
    const char* tree;
};

// Runs each case on its own CompilerTestHost, so user variable slots and error state from one case
// never reach the next. The expression flag is handed to ParsedCode unchanged; the suites pass
// true for lone expressions, where empty text renders as 0 instead of <empty>.
void ExpectShapes(const ShapeCase* cases, size_t n, bool expression)
{
    for (size_t i = 0; i < n; i++) {
        CompilerTestHost host;
        ParsedCode parsed(host, cases[i].text, expression);
        EXPECT_TRUE(parsed.ok()) << cases[i].text << ": " << host.errorMessage;
        EXPECT_EQ(TreeText(host, parsed.root), cases[i].tree) << cases[i].text;
    }
}

TEST(Code_Phase3, StatementShapes)
{
    // Names the host resolves to constants print as values: obj_player as 0 and other as -2, both
    // after with and before a dot. Separators such as then, do, := and the commas of var print in
    // plain form, and a[] with no index prints as plain a.
    const ShapeCase cases[] = {
        {"", "<empty>"},
        {"  // nothing\n", "<empty>"},
        {"x = 5", "{(= x 5)}"},
        {"{ a = 1 b = 2 }", "{(= a 1); (= b 2)}"},
        {"begin a = 1; b = 2; end", "{(= a 1); (= b 2)}"},
        {"a = 1 b = 2", "{(= a 1); (= b 2)}"},
        {";;; a = 1;;;; ;", "{;; (= a 1)}"},
        {"a = b = c", "{(= a (= b c))}"},
        {"a += 1 a -= 1 a *= 2 a /= 2 a |= 1 a &= 1 a ^= 1 a := 3",
         "{(+= a 1); (-= a 1); (*= a 2); (/= a 2); (|= a 1); (&= a 1); (^= a 1); (= a 3)}"},
        {"if a then b = 1 else c = 2", "{(if a (= b 1) (= c 2))}"},
        {"if (a) {b = 1}; else; c = 2", "{(if a {(= b 1)} ;); (= c 2)}"},
        {"if a if b c = 1 else d = 2", "{(if a (if b (= c 1) (= d 2)))}"},
        {"while a < 3 do a += 1", "{(while (< a 3) (+= a 1))}"},
        {"do a += 1 until a > 3", "{(do (+= a 1) (> a 3))}"},
        {"do { a += 1 } until (a > 3);", "{(do {(+= a 1)} (> a 3))}"},
        {"for (i = 0; i < 3; i += 1) s += i", "{(for (= i 0) (< i 3) (+= i 1) (+= s i))}"},
        {"for (i = 0 i < 3 i += 1) {}", "{(for (= i 0) (< i 3) (+= i 1) {})}"},
        {"repeat 3 a += 1", "{(repeat 3 (+= a 1))}"},
        {"exit; break; continue", "{exit; break; continue}"},
        {"with obj_player do x = 1", "{(with 0 (= x 1))}"},
        {"with (other) { y = 2 }", "{(with -2 {(= y 2)})}"},
        {"return a + 1", "{(return (+ a 1))}"},
        {"switch a { case 1: b = 1; break; case 2: default: b = 3 }",
         "{(switch a (case 1) (= b 1) break (case 2) default (= b 3))}"},
        {"switch (a) {}", "{(switch a)}"},
        {"case 1 + 1: default:", "{(case (+ 1 1)); default}"},
        {"var a, b c; globalvar g", "{(var a b c); (globalvar g)}"},
        {"var;", "{(var)}"},
        {"show_debug_message('hi')", "{show_debug_message('hi')}"},
        {"scr_move(); scr_move(1, 2, 3)", "{scr_move(); scr_move(1,2,3)}"},
        {"a[1] = 2 a[i, j + 1] = 3 a[] = 4", "{(= a[1] 2); (= a[i,(+ j 1)] 3); (= a 4)}"},
        {"other.x = 1", "{(= (-2).x 1)}"},
        {"a.b.c = 1", "{(= ((a).b).c 1)}"},
        {"obj_player.speed[2] = 1", "{(= (0).speed[2] 1)}"},
        {"(a).b = 1", "{(= (a).b 1)}"},
        {"(a) = 1", "{(= a 1)}"},
    };
    ExpectShapes(cases, std::size(cases), false);
}

TEST(Code_Phase3, ExpressionShapes)
{
    // In the greeting case the string constant prints as 'hello' and c_red as 255, values taken
    // from the host's constant table. "a b c" shows that an expression parse stops after one
    // expression without raising an error.
    const ShapeCase cases[] = {
        {"", "0"},
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"1 - 2 - 3", "(- (- 1 2) 3)"},
        {"-a * b", "(* (- a) b)"},
        {"not a and b", "(and (not a) b)"},
        {"!a || b ^^ c", "(xor (or (not a) b) c)"},
        {"1 + 2 << 3", "(<< (+ 1 2) 3)"},
        {"a | b == c", "(== (| a b) c)"},
        {"a & b ^ c | d", "(| (^ (& a b) c) d)"},
        {"a < b = c", "(= (< a b) c)"},
        {"a <= b <> c >= d > e", "(> (>= (!= (<= a b) c) d) e)"},
        {"a div b mod c % d / e", "(/ (mod (mod (div a b) c) d) e)"},
        {"a and b or c xor d", "(xor (or (and a b) c) d)"},
        {"-a.b", "(- (a).b)"},
        {"~-+!a", "(~ (- (+ (not a))))"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"max(1, point_distance(0, 0, x, y))", "max(1,point_distance(0,0,x,y))"},
        {"a[1, 2].b", "(a[1,2]).b"},
        {"greeting + 'x' + c_red", "(+ (+ 'hello' 'x') 255)"},
        {"$ff + .5", "(+ 255 0.5)"},
        {"a b c", "a"},  // the items after one expression are ignored
    };
    ExpectShapes(cases, std::size(cases), true);
}

// Keyword statements and blocks take the position of the item after the
// keyword; the implicit self instance that of the item after the name.
TEST(Code_Phase3, Positions)
{
    CompilerTestHost host;
    // Offsets in this text: a at 3, b at 5, "=" at 7, the newline at 10, c at 17, "{" at 19, d at
    // 21, "[" at 22 and the index 2 at 23.
    ParsedCode parsed(host, "if a b = 1\nwhile c { d[2] = e }");
    ASSERT_TRUE(parsed.ok());
    const SParseNode& root = parsed.root;
    EXPECT_EQ(root.position, 0);
    const SParseNode& ifNode = root.children[0];
    EXPECT_EQ(ifNode.kind, NODE_IF);
    EXPECT_EQ(ifNode.position, 3);                     // a
    EXPECT_EQ(ifNode.children[1].position, 5);         // the assignment at b
    // The path runs from the if's second child, the assignment, to its first child, the target b,
    // and then to the target's first child, the implicit self instance.
    EXPECT_EQ(ifNode.children[1].children[0].children[0].position, 7);  // self, at "="
    const SParseNode& whileNode = root.children[1];
    EXPECT_EQ(whileNode.position, 17);                 // c
    const SParseNode& block = whileNode.children[1];
    EXPECT_EQ(block.kind, NODE_BLOCK);
    EXPECT_EQ(block.position, 21);                     // d, after the brace
    // For d[2] the target's first child is its implicit self instance and its second child is the
    // index expression.
    const SParseNode& target = block.children[0].children[0];
    EXPECT_EQ(target.position, 21);
    EXPECT_EQ(target.children[0].position, 22);        // "[" follows the name
    EXPECT_EQ(target.children[1].position, 23);        // the index
}

struct ErrorCase {
    const char* text;
    const char* message;
    int32_t position;  // -1: the end item (text length + 3)
};

void ExpectErrors(const ErrorCase* cases, size_t n, bool expression)
{
    for (size_t i = 0; i < n; i++) {
        CompilerTestHost host;
        ParsedCode parsed(host, cases[i].text, expression);
        EXPECT_FALSE(parsed.ok()) << cases[i].text;
        // Both earlier phases must have succeeded, so each message checked here comes from the
        // parser itself.
        EXPECT_TRUE(parsed.tokenized && parsed.resolved) << cases[i].text;
        EXPECT_EQ(host.errorMessage, cases[i].message) << cases[i].text;
        // A negative position means the end item. For "a", strlen 1 + 3 gives 4, matching the end
        // item's place after the text and its three trailing blanks, as seen in the Code_Phase2
        // tests.
        int32_t want = cases[i].position >= 0 ? cases[i].position : (int32_t)std::strlen(cases[i].text) + 3;
        EXPECT_EQ(host.errorPosition, want) << cases[i].text;
        // Each case is expected to raise one error, not a cascade of errors after the first.
        EXPECT_EQ(host.errorCount, 1) << cases[i].text;
    }
}

TEST(Code_Phase3, ErrorMessages)
{
    // Array dimension errors are reported at the item after the closing "]": in "x = a[1, 2, 3] +
    // 1" that is "+" at 15, and it is the end item when nothing follows. Argument count errors sit
    // at the closing ")", as at 11 in "random(1, 2)". Seventeen arguments fail even for max, whose
    // count is otherwise free.
    const ErrorCase cases[] = {
        {"{ a = 1 } b = 2", "Program ends before end of the code.", 10},
        {"{ a = 1 };", "Program ends before end of the code.", 9},
        {"a", "Assignment operator expected.", -1},
        {"a;", "Assignment operator expected.", 1},
        {"a == 1", "Assignment operator expected.", 2},
        {"a[1][2] = 3", "Assignment operator expected.", 4},
        {"5 = 1", "Variable name expected.", 2},
        {"a + b = 1", "Assignment operator expected.", 2},
        {"x = a.show_debug_message(1)", "Variable name expected.", 6},
        {"x = a.", "Variable name expected.", -1},
        {"x = ", "Unexpected symbol in expression.", -1},
        {"x = )", "Unexpected symbol in expression.", 4},
        {"for (;;) {}", "Unexpected symbol in expression.", 7},
        {"var q = 1", "Unexpected symbol in expression.", 6},
        {"x = (1 + 2", "Symbol ) expected.", -1},
        {"x = (1 + 2;", "Symbol ) expected.", 10},
        {"for i = 0", "Symbol ( expected.", 4},
        {"for (i = 0; i < 1; i += 1 x = 1", "Symbol ) expected.", 26},
        {"x = max(1, 2", "Symbol ) expected.", -1},
        {"x = max(", "Symbol ) expected.", -1},
        {"x = max(1 2)", "Symbol , or ) expected.", 10},
        {"x = a[1", "Symbol ] expected.", -1},
        {"x = a[1 2]", "Symbol , or ] expected.", 8},
        {"x = a[1, 2, 3]", "Only 1- and 2-dimensional arrays are supported.", -1},
        {"x = a[1, 2, 3] + 1", "Only 1- and 2-dimensional arrays are supported.", 15},
        {"var speed", "Cannot redeclare a builtin variable.", 4},
        {"globalvar a, x", "Cannot redeclare a builtin variable.", 13},
        {"case 1 x = 1", "Symbol : expected.", 7},
        {"default x = 1", "Symbol : expected.", 8},
        {"{ a = 1", "Symbol  } expected.", -1},
        {"switch a { case 1: ", "Symbol  } expected.", -1},
        {"switch a case 1: b = 1", "Symbol {  expected.", 9},
        {"do a = 1", "Keyword until expected.", -1},
        {"do a = 1 while a", "Keyword until expected.", 9},
        {"if", "Unexpected symbol in expression.", -1},
        {"if a", "Unexpected end of code reached.", -1},
        {"while a do", "Unexpected end of code reached.", -1},
        {"random(1, 2)", "Wrong number of arguments to function or script.", 11},
        {"x = f2(1)", "Wrong number of arguments to function or script.", 8},
        {"x = f2(1, 2, 3)", "Wrong number of arguments to function or script.", 14},
        {"scr_move(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "Wrong number of arguments to function or script.", 50},
        {"x = max(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "Wrong number of arguments to function or script.", 49},
        {"obj_player = 1", "Variable name expected.", 11},
        {"return", "Unexpected symbol in expression.", -1},
        {"x = 1 + * 2", "Unexpected symbol in expression.", 8},
        {"then", "Unexpected symbol in expression.", 0},
        {"x = {", "Unexpected symbol in expression.", 4},
    };
    ExpectErrors(cases, std::size(cases), false);
}

TEST(Code_Phase3, ExpressionErrors)
{
    // When parsing a lone expression, a leading ";" is rejected at 0 rather than read as an empty
    // statement.
    const ErrorCase cases[] = {
        {"(1", "Symbol ) expected.", -1},
        {";", "Unexpected symbol in expression.", 0},
        {"1 +", "Unexpected symbol in expression.", -1},
    };
    ExpectErrors(cases, std::size(cases), true);
}

TEST(Code_Phase3, ArgumentCounts)
{
    CompilerTestHost host;
    // Up to 16 arguments are fine for scripts and for built-ins taking any count.
    std::string args;
    // Builds "1,2,...,16", with a comma before every number but the first.
    for (int i = 1; i <= 16; i++) args += std::string(i > 1 ? "," : "") += std::to_string(i);
    ParsedCode script(host, "scr_move(" + args + ") x = max(" + args + ")");
    EXPECT_TRUE(script.ok()) << host.errorMessage;
    // The scr_move call statement is the root's first child and has one child per argument.
    EXPECT_EQ(script.root.children[0].childCount, 16);
    // f2 and point_distance take fixed counts, two and four; the error cases show f2 failing with
    // one argument or three.
    ParsedCode exact(host, "x = f2(1, 2) + point_distance(1, 2, 3, 4)");
    EXPECT_TRUE(exact.ok()) << host.errorMessage;
}

// The partly built tree of a failed parse is complete enough to free, and
// parsing into a root that holds an older tree frees that one first.
TEST(Code_Phase3, RootReuseAndFailedTrees)
{
    CompilerTestHost host;
    STokenList tokens{};
    SResolvedList items{};
    SParseNode root{};
    // The second and fourth texts fail partway, inside an open call and after a trailing dot, so
    // the next pass parses into a root that holds a partly built tree. The empty text comes last
    // and leaves an empty program.
    const char* texts[] = {"a = 'x' + b[1, 2]", "if a { b = max(1, 'y'", "c.d = 'z'", "x = a.b.", ""};
    for (const char* text : texts) {
        host.text = text;
        ASSERT_TRUE(Code_Phase1_Tokenize(nullptr, &tokens));
        ASSERT_TRUE(Code_Phase2_Resolve(nullptr, &tokens, &items));
        // The result is ignored because two of the texts fail by design.
        Code_Phase3_ParseProgram(nullptr, &items, &root);
        // The items and tokens are released on every pass, while root lives on until the final
        // Code_FreeTree.
        Code_Phase2_Free(&items);
        Code_Phase1_FreeTokens(&tokens);
    }
    EXPECT_EQ(root.kind, NODE_EMPTYPROGRAM);
    Code_FreeTree(&root, false);
}

TEST(Code_Phase3, CopyNodeIsDeep)
{
    CompilerTestHost host;
    // The text exercises an instance constant, a two-dimensional index, string values, a nested if
    // and a call, so the copy must duplicate every kind of child and string payload.
    ParsedCode parsed(host, "with other { a[1, i] = 'str' + greeting; if b c = max(1, 2) }");
    ASSERT_TRUE(parsed.ok());
    SParseNode copy{};
    Code_Phase3_CopyNode(&copy, &parsed.root);
    std::string text = TreeText(host, parsed.root);
    EXPECT_EQ(TreeText(host, copy), text);
    // Nothing is shared: freeing the copy leaves the original intact.
    Code_FreeTree(&copy, false);
    // The original must still render the same after the copy is freed.
    EXPECT_EQ(TreeText(host, parsed.root), text);
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    // Reserving the full size avoids repeated growth for the texts of up to 200000 repeats below;
    // n of 0 gives the empty string.
    out.reserve(s.size() * n);
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Nesting and tree height are limited: deep code is a compile error, never a
// stack overflow, and code just inside the limits parses.
TEST(Code_Phase3, DepthLimits)
{
    struct Case {
        std::string text;
        const char* error;  // null: parses
    };
    // The cases bracket each limit. 1000 nested parentheses pass and 1100 fail, 1000 nested calls
    // pass and 3000 fail, and 1000 chained ifs pass and 5000 fail. Long flat chains such as " + 1"
    // or ".a" fail instead with "Expression too complex.". In the last case, 900 nested groups and
    // 4000 multiplications, sizes that pass separately, exceed the limit together.
    const Case cases[] = {
        {"x = " + Repeat("(", 1000) + "1" + Repeat(")", 1000), nullptr},
        {"x = " + Repeat("(", 1100) + "1" + Repeat(")", 1100), "Code nested too deeply."},
        {"x = " + Repeat("(", 200000), "Code nested too deeply."},
        {"x = " + Repeat("-", 1000) + "1", nullptr},
        {"x = " + Repeat("-", 100000) + "1", "Code nested too deeply."},
        {Repeat("if a ", 1000) + "x = 1", nullptr},
        {Repeat("if a ", 5000) + "x = 1", "Code nested too deeply."},
        {Repeat("{", 100000), "Code nested too deeply."},
        {"x = " + Repeat("max(", 1000) + "1" + Repeat(")", 1000), nullptr},
        {"x = " + Repeat("max(", 3000) + "1" + Repeat(")", 3000), "Code nested too deeply."},
        {"x = " + Repeat("a[", 3000) + "1" + Repeat("]", 3000), "Code nested too deeply."},
        {"x = 1" + Repeat(" + 1", 4000), nullptr},
        {"x = 1" + Repeat(" + 1", 100000), "Expression too complex."},
        {"x = a" + Repeat(".a", 100000), "Expression too complex."},
        {"x = 1" + Repeat(" + (1" , 900) + Repeat(")", 900) + Repeat(" * 2", 4000), "Expression too complex."},
    };
    for (const Case& c : cases) {
        CompilerTestHost host;
        ParsedCode parsed(host, c.text);
        if (c.error) {
            // Only the first 40 characters of a text go into a failure message, since some texts
            // are hundreds of thousands of characters long.
            EXPECT_FALSE(parsed.ok()) << c.text.substr(0, 40);
            EXPECT_EQ(host.errorMessage, c.error) << c.text.substr(0, 40);
        } else {
            EXPECT_TRUE(parsed.ok()) << c.text.substr(0, 40) << ": " << host.errorMessage;
            // Accepted code must also keep its tree within CODE_MAX_TREE_HEIGHT.
            EXPECT_LE(Code_Phase3_TreeHeight(&parsed.root), CODE_MAX_TREE_HEIGHT);
        }
    }
}

// A long program: many statements in one block, in linear memory.
TEST(Code_Phase3, LongProgram)
{
    CompilerTestHost host;
    std::string text;
    for (int i = 0; i < 20000; i++)
        (((text += "v") += std::to_string(i % 500)) += " = max(") += std::to_string(i) += ", v1) + 1;\n";
    ParsedCode parsed(host, text);
    ASSERT_TRUE(parsed.ok()) << host.errorMessage;
    // All 20000 statements are direct children of the root, with no block nested between them.
    EXPECT_EQ(parsed.root.childCount, 20000);
    // i % 500 gives 500 distinct names, v0 to v499. The v1 inside each call is one of them, so it
    // adds no further variable.
    EXPECT_EQ(host.userVariables.size(), 500u);
}

} // namespace
