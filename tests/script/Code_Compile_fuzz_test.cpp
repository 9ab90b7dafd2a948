// Random and mutated script text through every phase of the compiler: it
// must fail with a message or succeed, never crash (the sanitizer build runs
// this too). The fuzz target in fuzz/ does the same with coverage guidance.
#include "CompilerTestHost.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_CodeGen.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Starting texts for the mutation rounds; each packs many statement forms into one line, and the
// fifth ends in an unclosed string after both comment styles.
const char* const SAMPLES[] = {
    "x = 1 + 2 * a[1,2]; if a { scr_move(1, greeting) } else with other do y.z += 3",
    "switch k { case 1: break; case 'a' + 'b': default: exit } var q, r; globalvar w",
    "for (i = 0; i < 3; i += 1) repeat 2 while 1 do { q = -~!i; continue } do q = 1 until q",
    "a.b.c[1] = max(point_distance(1, 2, 3, 4), $ff, .5) div 2 mod 3 << 1 >> 2 | 4 & 5 ^ 6",
    "/* c */ // d\n 'unclosed",
    "return not a and b or c xor d == e != f <> g <= h >= i < j > k",
};

// Each piece fits a 12-byte slot, the longest being "globalvar " plus its terminator. Keywords end
// in a space so that two keyword pieces in a row do not run into one word.
const char PIECES[][12] = {"(", ")", "[", "]", "{", "}", ",", ";", ".", ":", "=", "+=", "==", "-", "!",
                           "if ", "else ", "while ", "do ", "until ", "for ", "repeat ", "with ", "switch ",
                           "case ", "default", "var ", "globalvar ", "return ", "exit", "break", "continue",
                           "a", "x", "obj_player", "max", "f2", "scr_move", "1", "2.5", "$1f", "'s'", "\"t\"",
                           "begin ", "end ", "and ", "div ", "mod ", "~", "|", "&", "^", "<<", ">>", "*", "/"};

// Each text is parsed twice, once as a program and once as an expression. Code is generated only
// when the parse succeeds and is folded; any other outcome must have set the host's error flag.
void CompileAll(CompilerTestHost& host, const std::string& text)
{
    for (bool expression : {false, true}) {
        ParsedCode parsed(host, text, expression, true);
        if (parsed.ok() && parsed.folded) {
            CCodeGen gen;
            gen.Init();
            gen.CreateBuffers(16, 16);
            if (expression) gen.ExpressionCode(&parsed.root);
            else gen.Program(&parsed.root);
            // Generation must leave the type stack empty. A nonzero depth means some node pushed a
            // type it never popped.
            EXPECT_EQ(gen.TypeDepth(), 0) << text;
            uint8_t *code, *debug;
            int32_t codeLength, debugLength;
            gen.TakeBuffers(&code, &codeLength, &debug, &debugLength);
            gen.FreeTypeStack();
            if (code) MemoryManager_Free(code);
        } else {
            EXPECT_TRUE(host.errorFlag) << "failed without a message: " << text;
        }
    }
}

TEST(Code_Compile, RandomAndMutatedText)
{
    CompilerTestHost host;
    // The fixed seed makes every round repeat exactly, and each failed expectation prints the text
    // that caused it.
    std::mt19937 rng(2101988);
    for (int round = 0; round < 3000; round++) {
        std::string text;
        // The round number modulo 3 splits the 3000 rounds evenly, 1000 per strategy.
        switch (round % 3) {
        case 0: {   // random pieces
            int n = 1 + (int)(rng() % 40);
            for (int i = 0; i < n; i++) text += PIECES[rng() % std::size(PIECES)];
            break;
        }
        case 1: {   // a sample with bytes changed, removed or inserted
            text = SAMPLES[rng() % std::size(SAMPLES)];
            // From 1 to 6 edits; the loop stops early once deletions have emptied the text.
            int edits = 1 + (int)(rng() % 6);
            for (int i = 0; i < edits && !text.empty(); i++) {
                size_t at = rng() % text.size();
                switch (rng() % 3) {
                case 0: text[at] = (char)(rng() % 256); break;
                // Erasing 1 to 4 bytes near the end is clamped by std::string::erase.
                case 1: text.erase(at, 1 + rng() % 4); break;
                default: text.insert(at, PIECES[rng() % std::size(PIECES)]); break;
                }
            }
            break;
        }
        default: {  // random bytes
            // Draws 0 to 63 bytes, so the empty text is among the inputs.
            int n = (int)(rng() % 64);
            for (int i = 0; i < n; i++) text += (char)(rng() % 256);
            break;
        }
        }
        CompileAll(host, text);
    }
}

} // namespace
