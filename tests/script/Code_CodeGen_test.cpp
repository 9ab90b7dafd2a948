// The byte-code generator: golden instruction words, listings of every
// statement kind, and the type stack.
#include "CompilerTestHost.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_CodeGen.h"
#include "script/compiler/Code_CompileStream.h"

#include <gtest/gtest.h>

#include <cinttypes>

namespace {

// Holds the result of one generation: the code as 32-bit words, whether parsing and folding
// succeeded, the deepest type stack reached and the depth left at the end.
struct Generated {
    std::vector<uint32_t> words;
    bool ok = false;
    int32_t maxTypes = 0;
    int32_t typesLeft = 0;
};

// Parses and folds text through ParsedCode, then runs the generator as Program or, for expression,
// as ExpressionCode. It returns with ok false and no words when folding fails.
Generated Generate(CompilerTestHost& host, const std::string& text, bool expression = false)
{
    Generated g;
    ParsedCode parsed(host, text, expression, true);
    if (!parsed.folded) return g;
    CCodeGen gen;
    gen.Init();
    gen.CreateBuffers(16, 16);
    if (expression) gen.ExpressionCode(&parsed.root);
    else gen.Program(&parsed.root);
    // The depths are read before FreeTypeStack, which runs only after TakeBuffers.
    g.maxTypes = gen.MaxTypeDepth();
    g.typesLeft = gen.TypeDepth();
    uint8_t *code, *debug;
    int32_t codeLength, debugLength;
    gen.TakeBuffers(&code, &codeLength, &debug, &debugLength);
    gen.FreeTypeStack();
    // These tests generate no debug data, so the second buffer must come back empty.
    EXPECT_EQ(debug, nullptr);
    EXPECT_EQ(debugLength, 0);
    // Every instruction and operand is one 32-bit word, so the byte length is a multiple of 4.
    EXPECT_EQ(codeLength % 4, 0);
    g.words.resize(codeLength / 4);
    // memcpy is skipped for an empty buffer, where code may be null.
    if (codeLength) std::memcpy(g.words.data(), code, codeLength);
    if (code) MemoryManager_Free(code);
    g.ok = true;
    return g;
}

// Maps a 4-bit type field to a listing suffix. Masking with 15 keeps any int inside the 16 names.
const char* TypeSuffix(int t)
{
    static const char* names[16] = {"d", "f", "i", "l", "b", "v", "s", "7", "8", "9", "10", "11", "12", "13", "14", "e"};
    return names[t & 15];
}

// With VMVAR_INSTANCE_IMMEDIATE, the instance is the low 16 bits of the instruction word,
// sign-extended, plus 100000 when VMVAR_INSTANCE_HIGH is set. Otherwise the instance comes from
// the stack. The low 29 bits of the operand name the variable, and "[]" marks an indexed access.
// Example: for (100005).z the low half holds 5 and the high flag makes it 100005, while 200000 has
// no such form and is pushed first.
std::string VariableOperand(const CompilerTestHost& host, uint32_t word, uint32_t operand)
{
    std::string s;
    if (operand & VMVAR_INSTANCE_IMMEDIATE) {
        int32_t inst = (int16_t)(word & 0xFFFF);
        if (operand & VMVAR_INSTANCE_HIGH) inst += 100000;
        s = std::to_string(inst);
    } else {
        s = "stack";
    }
    s += " " + host.VariableName((int32_t)(operand & 0x1FFFFFFF));
    if (!(operand & VMVAR_NO_INDEX)) s += "[]";
    return s;
}

// One line per instruction; branches show their word distance.
std::string Listing(const CompilerTestHost& host, const std::vector<uint32_t>& w)
{
    std::string out;
    for (size_t i = 0; i < w.size(); i++) {
        uint32_t word = w[i];
        uint32_t op = word >> 24;
        int t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
        char buf[128];
        switch (op) {
        case VMOP_PUSH:
            // Type e carries a 16-bit signed immediate in the word itself. Int and string take one
            // following word, double and long take two, and any other type takes a variable
            // operand.
            if (t1 == VMTYPE_ERROR) std::snprintf(buf, sizeof buf, "push.e %d", (int16_t)(word & 0xFFFF));
            else if (t1 == VMTYPE_INT) std::snprintf(buf, sizeof buf, "push.i %d", (int32_t)w[++i]);
            else if (t1 == VMTYPE_STRING) std::snprintf(buf, sizeof buf, "push.s #%d", (int32_t)w[++i]);
            else if (t1 == VMTYPE_DOUBLE || t1 == VMTYPE_LONG) {
                // The low word comes first: 5000000000 (0x12A05F200) is stored as 0x2A05F200
                // followed by 0x1.
                uint64_t bits = w[i + 1] | ((uint64_t)w[i + 2] << 32);
                i += 2;
                if (t1 == VMTYPE_LONG) std::snprintf(buf, sizeof buf, "push.l %" PRId64, (int64_t)bits);
                else {
                    double d;
                    std::memcpy(&d, &bits, 8);
                    std::snprintf(buf, sizeof buf, "push.d %g", d);
                }
            } else {
                uint32_t operand = w[++i];
                std::snprintf(buf, sizeof buf, "push.v %s", VariableOperand(host, word, operand).c_str());
            }
            break;
        case VMOP_POP: {
            uint32_t operand = w[++i];
            // A pop prints t2, which is why pop.v.i appears after an int value.
            std::snprintf(buf, sizeof buf, "pop.v.%s %s", TypeSuffix(t2), VariableOperand(host, word, operand).c_str());
            break;
        }
        case VMOP_CALL:
            // The argument count is in the low 16 bits and the function index in the next word,
            // which i++ then skips.
            std::snprintf(buf, sizeof buf, "call %s(%d)", host.FunctionName((int32_t)w[i + 1]).c_str(), word & 0xFFFF);
            i++;
            break;
        case VMOP_B: case VMOP_BT: case VMOP_BF: case VMOP_PUSHENV: case VMOP_POPENV: {
            const char* name = op == VMOP_B ? "b" : op == VMOP_BT ? "bt" : op == VMOP_BF ? "bf" : op == VMOP_PUSHENV ? "pushenv" : "popenv";
            // This one word is matched whole. Its distance field is 0, so the generic decode would
            // print it as a branch of +0.
            if (word == 0xBCF00000u) std::snprintf(buf, sizeof buf, "popenv.leave");
            else {
                // Shifting left by 8 and then right by 8 as a signed int sign-extends the 24-bit
                // distance. Example: a field of 0xFFFFF9 becomes -7.
                int32_t d = (int32_t)(word << 8) >> 8;
                std::snprintf(buf, sizeof buf, "%s %+d", name, d);
            }
            break;
        }
        default: {
            const char* name = "?";
            switch (op) {
            case VMOP_DUP: name = "dup"; break;   case VMOP_CONV: name = "conv"; break;
            case VMOP_MUL: name = "mul"; break;   case VMOP_DIV: name = "div"; break;
            case VMOP_REM: name = "rem"; break;   case VMOP_MOD: name = "mod"; break;
            case VMOP_ADD: name = "add"; break;   case VMOP_SUB: name = "sub"; break;
            case VMOP_AND: name = "and"; break;   case VMOP_OR: name = "or"; break;
            case VMOP_XOR: name = "xor"; break;   case VMOP_NEG: name = "neg"; break;
            case VMOP_NOT: name = "not"; break;   case VMOP_SHL: name = "shl"; break;
            case VMOP_SHR: name = "shr"; break;   case VMOP_SLT: name = "slt"; break;
            case VMOP_SLE: name = "sle"; break;   case VMOP_SEQ: name = "seq"; break;
            case VMOP_SNE: name = "sne"; break;   case VMOP_SGE: name = "sge"; break;
            case VMOP_SGT: name = "sgt"; break;   case VMOP_RET: name = "ret"; break;
            case VMOP_EXIT: name = "exit"; break; case VMOP_POPZ: name = "popz"; break;
            }
            // These ops show a single type field. All others print t1 then t2.
            bool oneType = op == VMOP_DUP || op == VMOP_NEG || op == VMOP_NOT || op == VMOP_RET || op == VMOP_EXIT || op == VMOP_POPZ;
            if (oneType) std::snprintf(buf, sizeof buf, "%s.%s", name, TypeSuffix(t1));
            else std::snprintf(buf, sizeof buf, "%s.%s.%s", name, TypeSuffix(t1), TypeSuffix(t2));
            break;
        }
        }
        // Instructions are separated by "; " with nothing trailing, so an empty program lists as
        // "".
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out;
}

// Pins exact encodings. 100000 exceeds the 16-bit immediate, so it needs push.i with a full word.
// 2.5 becomes the IEEE double 0x4004000000000000 with its low word first. The pop word's t2 nibble
// is 2 for both ints, 0 for the double and 3 for the long.
TEST(Code_CodeGen, GoldenWords)
{
    CompilerTestHost host;
    Generated g = Generate(host, "x = 5");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.words, (std::vector<uint32_t>{0xC00F0005u, 0x4125FFFAu, 0u | 0xA0000000u}));
    g = Generate(host, "w = 5");   // a user variable, slot 100000
    EXPECT_EQ(g.words, (std::vector<uint32_t>{0xC00F0005u, 0x4125FFFAu, 100000u | 0xA0000000u}));
    g = Generate(host, "w = 100000");
    EXPECT_EQ(g.words, (std::vector<uint32_t>{0xC0020000u, 100000u, 0x4125FFFAu, 100000u | 0xA0000000u}));
    g = Generate(host, "w = 2.5");
    EXPECT_EQ(g.words, (std::vector<uint32_t>{0xC0000000u, 0x00000000u, 0x40040000u, 0x4105FFFAu, 100000u | 0xA0000000u}));
    g = Generate(host, "w = 5000000000");
    EXPECT_EQ(g.words, (std::vector<uint32_t>{0xC0030000u, 0x2A05F200u, 0x1u, 0x4135FFFAu, 100000u | 0xA0000000u}));
}

struct ListingCase {
    const char* text;
    const char* listing;
};

// A fresh host per case keeps string indices such as #0 and declared variables from carrying over.
// Each program must also leave the type stack empty.
void ExpectListings(const ListingCase* cases, size_t n, bool expression = false)
{
    for (size_t i = 0; i < n; i++) {
        CompilerTestHost host;
        Generated g = Generate(host, cases[i].text, expression);
        ASSERT_TRUE(g.ok) << cases[i].text << ": " << host.errorMessage;
        EXPECT_EQ(Listing(host, g.words), cases[i].listing) << cases[i].text;
        EXPECT_EQ(g.typesLeft, 0) << cases[i].text;
    }
}

TEST(Code_CodeGen, Expressions)
{
    // The listings show operand order and conversions. A two-index access computes i * 32000 + j.
    // Call arguments are pushed last first, so max(1, 'a', z) pushes z first. A comparison used as
    // a number gets conv.b.i.
    const ListingCase cases[] = {
        {"y = a[i, j]",
         "push.e -6; push.v -6 i; conv.v.i; push.i 32000; mul.i.i; push.v -6 j; conv.v.i; add.i.i; "
         "push.v stack a[]; pop.v.v -6 y"},
        {"y = a[3]", "push.e -6; push.e 3; push.v stack a[]; pop.v.v -6 y"},
        {"a[1] = 'hi'", "push.s #0; push.e -6; push.e 1; pop.v.s stack a[]"},
        {"y = obj_player.speed + other.x", "push.v 0 speed; push.v -2 x; add.v.v; pop.v.v -6 y"},
        {"y = (100005).z + (200000).z",
         "push.v 100005 z; push.i 200000; push.v stack z; add.v.v; pop.v.v -6 y"},
        {"y = a.b", "push.v -6 a; conv.v.i; push.v stack b; pop.v.v -6 y"},
        {"y = max(1, 'a', z)", "push.v -6 z; push.s #0; conv.s.v; push.e 1; conv.i.v; call max(3); pop.v.v -6 y"},
        {"y = z < 2 and not z", "push.v -6 z; push.e 2; slt.i.v; push.v -6 z; conv.v.b; not.b; and.b.b; pop.v.b -6 y"},
        {"y = (z == 1) + 2", "push.v -6 z; push.e 1; seq.i.v; conv.b.i; push.e 2; add.i.i; pop.v.i -6 y"},
        {"y = z | 1.5", "push.v -6 z; conv.v.i; push.d 1.5; conv.d.i; or.i.i; pop.v.i -6 y"},
        {"y = z << 2", "push.v -6 z; conv.v.i; push.e 2; shl.i.i; pop.v.i -6 y"},
        {"y = -z + ~z", "push.v -6 z; neg.v; push.v -6 z; conv.v.i; not.i; add.i.v; pop.v.v -6 y"},
        {"y = 2.5 * z div 3", "push.d 2.5; push.v -6 z; mul.v.d; push.e 3; rem.i.v; pop.v.v -6 y"},
        {"y = +z", "push.v -6 z; pop.v.v -6 y"},
        {"var t; t = 1; y = t", "push.e 1; pop.v.i -7 t; push.v -7 t; pop.v.v -6 y"},
    };
    ExpectListings(cases, std::size(cases));
}

TEST(Code_CodeGen, ExpressionCodeObjects)
{
    // In expression mode the value stays on the stack: no pop follows, a comparison is converted
    // with conv.b.v, and a call's result is kept rather than dropped with popz.v.
    const ListingCase cases[] = {
        {"z + 1", "push.v -6 z; push.e 1; add.i.v"},
        {"z < 1", "push.v -6 z; push.e 1; slt.i.v; conv.b.v"},
        {"max(1)", "push.e 1; conv.i.v; call max(1)"},
    };
    ExpectListings(cases, std::size(cases), true);
}

TEST(Code_CodeGen, Statements)
{
    // Branch distances count words from the branch word itself. In "if z y = 1", push.v and conv
    // fill words 0 to 2 and bf is word 3; push.e and the two-word pop fill words 4 to 6, so +4
    // lands on word 7, just past the statement. repeat keeps its counter on the stack with dup and
    // drops it with popz.i. A switch duplicates its value per case and pops it after the last. A
    // break out of a with leaves through popenv.leave.
    const ListingCase cases[] = {
        {"", ""},
        {"var a; ;", ""},
        {"break; continue; case 1: default:", ""},
        {"exit", "exit.i"},
        {"return 1", "push.e 1; conv.i.v; ret.v"},
        {"show_debug_message(1)", "push.e 1; conv.i.v; call show_debug_message(1); popz.v"},
        {"y += 1", "push.v -6 y; push.e 1; add.i.v; pop.v.v -6 y"},
        {"y -= z < 1", "push.v -6 y; push.v -6 z; push.e 1; slt.i.v; conv.b.i; sub.i.v; pop.v.v -6 y"},
        {"y |= 2.5", "push.v -6 y; push.d 2.5; conv.d.i; or.i.v; pop.v.v -6 y"},
        {"a[z] *= 2", "push.e -6; push.v -6 z; conv.v.i; push.v stack a[]; push.e 2; mul.i.v; "
                      "push.e -6; push.v -6 z; conv.v.i; pop.v.v stack a[]"},
        {"if z y = 1", "push.v -6 z; conv.v.b; bf +4; push.e 1; pop.v.i -6 y"},
        {"if z < 1 y = 1 else y = 2",
         "push.v -6 z; push.e 1; slt.i.v; bf +5; push.e 1; pop.v.i -6 y; b +4; push.e 2; pop.v.i -6 y"},
        {"while z y = 1", "push.v -6 z; conv.v.b; bf +5; push.e 1; pop.v.i -6 y; b -7"},
        {"while z { if y break; continue }",
         "push.v -6 z; conv.v.b; bf +8; push.v -6 y; conv.v.b; bf +2; b +3; b -9; b -10"},
        {"do y = 1 until z", "push.e 1; pop.v.i -6 y; push.v -6 z; conv.v.b; bf -6"},
        {"do continue until z", "b +1; push.v -6 z; conv.v.b; bf -4"},
        {"for (i = 0; i < 3; i += 1) y = i",
         "push.e 0; pop.v.i -6 i; push.v -6 i; push.e 3; slt.i.v; bf +12; push.v -6 i; pop.v.v -6 y; "
         "push.v -6 i; push.e 1; add.i.v; pop.v.v -6 i; b -15"},
        {"repeat 3 y += 1",
         "push.e 3; dup.i; push.i 0; sle.i.i; bt +13; push.v -6 y; push.e 1; add.i.v; pop.v.v -6 y; "
         "push.i 1; sub.i.i; dup.i; conv.i.b; bt -11; popz.i"},
        {"repeat z continue",
         "push.v -6 z; conv.v.i; dup.i; push.i 0; sle.i.i; bt +8; b +1; push.i 1; sub.i.i; dup.i; conv.i.b; bt -6; popz.i"},
        {"with other y = 1", "push.e -2; pushenv +4; push.e 1; pop.v.i -6 y; popenv -3"},
        {"with z break", "push.v -6 z; conv.v.i; pushenv +2; b +3; popenv -1; b +2; popenv.leave"},
        {"switch z { case 1: y = 1 break case 2: case 3: y = 2 default: y = 3 }",
         "push.v -6 z; dup.v; push.e 1; seq.i.v; bt +11; dup.v; push.e 2; seq.i.v; bt +11; dup.v; push.e 3; seq.i.v; "
         "bt +7; b +9; b +11; push.e 1; pop.v.i -6 y; b +7; push.e 2; pop.v.i -6 y; push.e 3; pop.v.i -6 y; popz.v"},
        {"switch z { case 1: }", "push.v -6 z; dup.v; push.e 1; seq.i.v; bt +2; b +1; popz.v"},
        {"while 1 switch z { case 1: continue }",
         "push.e 1; conv.i.b; bf +12; push.v -6 z; dup.v; push.e 1; seq.i.v; bt +2; b +3; popz.v; b -11; popz.v; b -13"},
        {"globalvar g, h", ""},
    };
    // Statements with no effect, such as var, a bare break or case, and globalvar, emit nothing.
    ExpectListings(cases, std::size(cases));
}

TEST(Code_CodeGen, GlobalVarDeclaresWhileGenerating)
{
    CompilerTestHost host;
    Generated g = Generate(host, "globalvar g, h; g = 1");
    ASSERT_TRUE(g.ok);
    // globalvar emits no code, but it declares g and h as 100000 and 100001 while the program is
    // generated.
    EXPECT_EQ(host.declaredGlobals, (std::vector<int32_t>{100000, 100001}));
}

// Expressions whose values pile up beyond 1,024 entries of the type stack:
// the stack grows, and every statement still leaves it empty.
TEST(Code_CodeGen, DeepTypeStack)
{
    CompilerTestHost host;
    // The nested call is the first argument, evaluated after the other 15.
    std::string args15;
    // args15 is ",1,...,15", the fifteen arguments that follow the nested call.
    for (int i = 1; i <= 15; i++) args15 += std::string(",") += std::to_string(i);
    std::string text = "y = ";
    // There are 100 levels, each holding 15 pending argument types while its nested call is
    // evaluated. That piles up at least 1,500 entries, above 1,024.
    for (int i = 0; i < 100; i++) text += "scr_move(";
    text += "0";
    for (int i = 0; i < 100; i++) text += args15 + ")";
    Generated g = Generate(host, text);
    ASSERT_TRUE(g.ok) << host.errorMessage;
    EXPECT_GT(g.maxTypes, 1024);
    EXPECT_EQ(g.typesLeft, 0);
}

// What one compile of a program gave: its code words, the error reported
// (message and position, empty for none), the globals it declared and the
// strings it asked for.
struct Compiled {
    std::vector<uint32_t> words;
    std::string error;
    std::vector<int32_t> globals;
    size_t strings = 0;
    // Two compiles agree only when all four parts match.
    bool operator==(const Compiled& o) const
    {
        return words == o.words && error == o.error && globals == o.globals && strings == o.strings;
    }
};

// gtest uses this to print a failed EXPECT_EQ, showing a summary instead of every word.
std::ostream& operator<<(std::ostream& os, const Compiled& c)
{
    return os << c.words.size() << " words, error \"" << c.error << "\", " << c.globals.size() << " globals, "
              << c.strings << " strings";
}

// Takes the buffers from gen and frees them along with the type stack. Words are kept only when
// ok, so a failed compile is compared by its error, globals and strings alone. The error reads
// "message at position", taken from the host.
Compiled Finish(CompilerTestHost& host, CCodeGen& gen, bool ok)
{
    Compiled c;
    uint8_t *code, *debug;
    int32_t codeLength, debugLength;
    gen.TakeBuffers(&code, &codeLength, &debug, &debugLength);
    gen.FreeTypeStack();
    if (ok) {
        c.words.resize(codeLength / 4);
        if (codeLength) std::memcpy(c.words.data(), code, codeLength);
    }
    // Each buffer is freed only when non-null.
    if (code) MemoryManager_Free(code);
    if (debug) MemoryManager_Free(debug);
    if (host.errorFlag) c.error = host.errorMessage + " at " + std::to_string(host.errorPosition);
    c.globals = host.declaredGlobals;
    c.strings = host.strings.size();
    return c;
}

// The phases one after another on the whole tree.
Compiled CompileWhole(const std::string& text)
{
    CompilerTestHost host;
    CCodeGen gen;
    gen.Init();
    gen.CreateBuffers(16, 16);
    bool ok = false;
    {
        ParsedCode parsed(host, text, false, true);
        if (parsed.folded) gen.Program(&parsed.root);
        ok = parsed.folded;
    }
    return Finish(host, gen, ok);
}

// Statement by statement, as the engine compiles programs run as byte code.
Compiled CompileStreamed(const std::string& text)
{
    CompilerTestHost host;
    host.text = text;
    STokenList tokens{};
    SResolvedList items{};
    SParseNode root{};
    CCodeGen gen;
    gen.Init();
    gen.CreateBuffers(16, 16);
    bool ok = Code_Phase1_Tokenize(nullptr, &tokens) && Code_Phase2_Resolve(nullptr, &tokens, &items);
    // Tokens are freed once resolving is done, whether or not it succeeded. Items and the tree are
    // freed after compiling.
    Code_Phase1_FreeTokens(&tokens);
    ok = ok && Code_Compile_ProgramStreamed(nullptr, &items, &root, &gen);
    Code_Phase2_Free(&items);
    Code_FreeTree(&root, false);
    Compiled c = Finish(host, gen, ok);
    if (!ok) c.strings = 0; // strings met before a later error stay in the table: not compared
    return c;
}

// Builds "y = z + z ... ;" with terms copies of z, so terms - 1 additions. Example: TallSum(3) is
// "y = z + z + z;".
std::string TallSum(int terms)
{
    std::string s = "y = z";
    for (int i = 1; i < terms; i++) s += " + z";
    return s + ";";
}

// A program compiled statement by statement gives the byte code of the
// phases run on the whole tree, and when it fails the same error (a parse
// error after a folding error, a tree too tall after one, the last of two
// trees too tall), declaring no global on the way.
TEST(Code_CodeGen, StreamedProgramsGiveTheWholeTreesCodeAndError)
{
    // all joins statements of every kind, one per line, into one program.
    std::string all;
    const char* statements[] = {
        "var a; ;", "exit", "return 1", "show_debug_message(1)", "y += 1", "a[z] *= 2", "if z < 1 y = 1 else y = 2",
        "while z { if y break; continue }", "do y = 1 until z", "for (i = 0; i < 3; i += 1) y = i",
        "repeat 3 y += 1", "with other y = 1", "with z break",
        "switch z { case 1: y = 1 break case 2: case 3: y = 2 default: y = 3 }", "globalvar g, h", "g = \"text\" + greeting",
        "a = a + 1; var b; b = a * 2;", "other.a = b;", "break; continue; case 1: default:"};
    for (const char* st : statements) all += std::string(st) + "\n";
    // Ten terms past CODE_MAX_TREE_HEIGHT, used to make a tree too tall.
    std::string tall = TallSum(CODE_MAX_TREE_HEIGHT + 10);
    const std::string programs[] = {
        "",
        ";",
        "{ var a; a = 1; y = a }",
        "{ globalvar g; g = 1 } ",
        all,
        "{" + all + "}",
        // Errors, and which of two wins.
        "y = 1; globalvar g; g = (",
        "globalvar g; \"s\".x = 1; y = 2;",
        "\"s\".x = 1; y = 2; y = (;",
        "\"s\".x = 1; " + tall,
        tall + " \"s\".x = 1;",
        "y = 1; " + tall + " y = 2; " + TallSum(CODE_MAX_TREE_HEIGHT + 20) + " y = 3;",
        tall + " y = (",
        "{ y = 1; } y = 2",
    };
    // Each program is compiled both ways with a fresh host each time, so the strings and globals
    // compared come from that compile alone.
    for (const std::string& text : programs) {
        SCOPED_TRACE(text.substr(0, 80));
        Compiled whole = CompileWhole(text);
        Compiled streamed = CompileStreamed(text);
        EXPECT_EQ(streamed, whole);
    }
}

} // namespace
