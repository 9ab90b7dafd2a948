// The buffer built-ins as scripts call them: the argument checks shared by
// every id-taking built-in, creation and deletion through the table, typed
// access of each kind of buffer, seeks, copies and fills, files, digests and
// Base64 against published vectors.
#include "FileBuiltinTest.h"

#include "base/BaseHost.h"
#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "builtins/Register.h"
#include "script/VM_Error.h"

#include <cmath>
#include <cstring>

namespace {

// Each test starts with the file fixture's folders, a cleared error state, the buffer built-ins
// registered and the base host installed; TearDown undoes these in reverse order, freeing every
// buffer before the file fixture's own teardown runs.
class BufferBuiltins : public FileBuiltinTest {
protected:
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        // Cleared before any built-in runs, so no error state left by an earlier test carries into
        // this one.
        Code_Error_ResetState();
        InitBufferFunctions();
        VM_InstallBaseHost();
    }
    void TearDown() override
    {
        // Emptying the host and freeing the whole buffer table puts ids back at slot 0, which the
        // tests count on: the first buffer each test creates is id 0.
        g_BaseHost = {};
        BufferTable_FreeAll();
        FileBuiltinTest::TearDown();
    }
    int Create(double size, double kind, double alignment = 1)
    {
        // Every argument goes in as a real, the only kind buffer_create accepts; a failed create
        // answers -1, which the cast keeps.
        return (int)Real("buffer_create", {R(size), R(kind), R(alignment)});
    }
    // Writes the text's bytes (no terminator) into a new fixed buffer.
    int FromText(const std::string& text)
    {
        // A size of 0 is refused by buffer_create, so empty text still gets a one-byte buffer and
        // only the copy is skipped; for other text the buffer is exactly as long as the text,
        // which the whole-buffer digests below rely on.
        int b = Create(text.empty() ? 1 : (double)text.size(), eBuffer_Fixed);
        if (!text.empty()) std::memcpy(BufferTable_Get(b)->GetData(), text.data(), text.size());
        return b;
    }
};

TEST_F(BufferBuiltins, CreateChecksItsArguments)
{
    struct Case {
        std::vector<TestValue> args;
        const char* message;
    } cases[] = {
        {{R(0.5), R(eBuffer_Grow), R(1)}, "buffer_create: Illegal size"},
        {{R(0), R(eBuffer_Fixed), R(1)}, "buffer_create: Illegal size"},
        {{R(-8), R(eBuffer_Fixed), R(1)}, "buffer_create: Illegal size"},
        {{R(16), R(eBuffer_Fixed), R(1025)}, "buffer_create: Illegal alignment size"},
        {{R(16), R(eBuffer_Fixed), R(0)}, "buffer_create: Illegal alignment size"},
        {{R(16), R(eBuffer_Fixed)}, "buffer_create: Illegal argument count"},
        {{R(16), R(eBuffer_Fixed), R(1), R(1)}, "buffer_create: Illegal argument count"},
        {{S("16"), R(eBuffer_Fixed), R(1)}, "buffer_create: Illegal argument type"},
        {{R(16), I32(eBuffer_Fixed), R(1)}, "buffer_create: Illegal argument type"},
        {{R(16), R(eBuffer_Fixed), I64(1)}, "buffer_create: Illegal argument type"},
    };
    // Each bad call must answer -1, report its own message and take no slot, so every one of these
    // checks has to fail before a slot is given out.
    for (Case& c : cases) {
        EXPECT_EQ(Real("buffer_create", c.args), -1.0) << c.message;
        EXPECT_TRUE(Reported(c.message)) << c.message;
        EXPECT_EQ(g_Buffers.count, 0) << c.message; // no slot taken
    }
    // Sizes and alignments are truncated: 1.9 bytes is one byte, 1024.9 is 1024.
    int b = Create(1.9, eBuffer_Fixed, 1024.9);
    // Id 0 because teardown freed every slot; the size and alignment were cut to 1 and 1024 rather
    // than refused, so 1024 is accepted while 1025 is not.
    EXPECT_EQ(b, 0);
    EXPECT_EQ(Real("buffer_get_size", {R(b)}), 1.0);
    EXPECT_TRUE(NothingReported());
}

// An unknown kind is not a reported argument error: it raises a runtime error with the fixed text
// below and answers 0 rather than -1, with nothing put in slot 0.
TEST_F(BufferBuiltins, UnknownKindEndsTheGame)
{
    EXPECT_EQ(Real("buffer_create", {R(16), R(7), R(1)}), 0.0); // the slot, which stays empty
    EXPECT_TRUE(g_RuntimeErrorRaised);
    EXPECT_STREQ(g_RuntimeErrorText, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, "
                                     "buffer_wrap, buffer_fast, buffer_vbuffer");
    EXPECT_EQ(BufferTable_Get(0), nullptr);
}

TEST_F(BufferBuiltins, IdsAreSlotsAndDeletingFreesThem)
{
    // Ids are slot indices: five creates give 0 to 4, and once buffer 3 is deleted the next create
    // reuses slot 3 instead of taking 5.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Create(8, eBuffer_Grow), i);
    EXPECT_EQ(Real("buffer_delete", {R(3)}), 0.0);
    EXPECT_EQ(Create(8, eBuffer_Grow), 3);
    // Ids that name nothing are ignored without a report.
    for (double id : {-1.0, 5.0, 99.0, 1e300, (double)NAN}) Call("buffer_delete", {R(id)});
    EXPECT_TRUE(NothingReported());
    // A buffer in use (a playing buffer sound) stays.
    BufferTable_Get(2)->m_Spare = 1;
    // Buffer 2 has m_Spare set, so the delete is reported and the buffer survives; once m_Spare is
    // cleared, the id 2.9 deletes it.
    Call("buffer_delete", {R(2)});
    EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
    EXPECT_NE(BufferTable_Get(2), nullptr);
    BufferTable_Get(2)->m_Spare = 0;
    Call("buffer_delete", {R(2.9)}); // truncated: buffer 2
    EXPECT_EQ(BufferTable_Get(2), nullptr);
}

// Every built-in that takes a buffer id: the count check, the exact kind
// check (32- and 64-bit integers are refused), and the index check, each
// leaving the preset result.
TEST_F(BufferBuiltins, IdTakingBuiltinsShareTheirChecks)
{
    // The only buffer at this point, id 0; the ids 1 and 64 used below therefore name nothing, and
    // -1 is below every slot.
    int b = Create(16, eBuffer_Grow);
    struct Case {
        const char* name;
        std::vector<TestValue> args; // a good call on buffer b (id in args[0])
        double preset;               // NaN: a string without text
        std::string prefix;
    } cases[] = {
        {"buffer_write", {R(b), R(eBuffer_U8), R(1)}, -1, ""},
        {"buffer_read", {R(b), R(eBuffer_U8)}, 0, ""},
        {"buffer_poke", {R(b), R(0), R(eBuffer_U8), R(1)}, 0, ""},
        {"buffer_peek", {R(b), R(0), R(eBuffer_U8)}, 0, ""},
        {"buffer_seek", {R(b), R(0), R(0)}, -1, ""},
        {"buffer_save", {R(b), S("x.bin")}, 0, ""},
        {"buffer_save_ext", {R(b), S("x.bin"), R(0), R(4)}, 0, ""},
        {"buffer_load_ext", {R(b), S("x.bin"), R(0)}, 0, ""},
        {"buffer_load_partial", {R(b), S("x.bin"), R(0), R(4), R(0)}, 0, ""},
        {"buffer_fill", {R(b), R(0), R(eBuffer_U8), R(1), R(4)}, 0, ""},
        {"buffer_get_size", {R(b)}, -1, ""},
        {"buffer_tell", {R(b)}, -1, ""},
        {"buffer_resize", {R(b), R(32)}, 0, ""},
        {"buffer_md5", {R(b), R(0), R(4)}, NAN, ""},
        {"buffer_sha1", {R(b), R(0), R(4)}, NAN, ""},
        {"buffer_base64_encode", {R(b), R(0), R(4)}, -1, ""},
        {"buffer_base64_decode_ext", {R(b), S("AAAA"), R(0)}, 0, ""},
        {"buffer_get_surface", {R(b), R(0), R(0), R(0), R(0)}, -1, "Error in buffer_get_surface(): "},
        {"buffer_set_surface", {R(b), R(0), R(0), R(0), R(0)}, -1, "Error in buffer_set_surface(): "},
    };
    // A NaN preset stands for the digest built-ins, whose failed calls leave a string kind with a
    // null text; every other built-in must leave a real equal to its preset.
    auto expectPreset = [this](const TestValue& r, double preset, const std::string& what) {
        if (std::isnan(preset)) {
            EXPECT_EQ(r.v.kind, (uint32_t)VALUE_STRING) << what;
            EXPECT_EQ(r.v.str, nullptr) << what;
        } else {
            EXPECT_EQ(r.v.kind, (uint32_t)VALUE_REAL) << what;
            EXPECT_EQ(r.v.val, preset) << what;
        }
    };
    for (Case& c : cases) {
        std::string name = c.name;
        // Too few and too many arguments.
        std::vector<TestValue> fewer(c.args.begin(), c.args.end() - 1);
        // Dropping the last argument and adding a spare zero must both give the count error under
        // the built-in's prefix while the result stays the preset.
        expectPreset(Call(c.name, fewer), c.preset, name + " fewer");
        EXPECT_TRUE(Reported((c.prefix + "Illegal argument count").c_str())) << name;
        std::vector<TestValue> more = c.args;
        more.push_back(R(0));
        expectPreset(Call(c.name, more), c.preset, name + " more");
        EXPECT_TRUE(Reported((c.prefix + "Illegal argument count").c_str())) << name;
        // Each argument of another kind.
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (name == "buffer_write" && i == 2) continue; // the value: checked against the type
            // A string argument is swapped for a real, the id for a 64-bit integer of the same
            // value, and any other real for the string "1", so only the kind differs from the good
            // call.
            std::vector<TestValue> wrong = c.args;
            bool isText = SValue_IsString(&wrong[i].v);
            wrong[i] = isText ? R(1) : (i == 0 ? I64(b) : S("1"));
            expectPreset(Call(c.name, wrong), c.preset, name + " kind " + std::to_string(i));
            EXPECT_TRUE(Reported((c.prefix + "Illegal argument type").c_str())) << name << " " << i;
        }
        // An id that names no buffer.
        for (double id : {-1.0, 1.0, 64.0}) {
            std::vector<TestValue> bad = c.args;
            // Only the id changes; each call must still answer its preset and report the index
            // error under its prefix.
            bad[0] = R(id);
            expectPreset(Call(c.name, bad), c.preset, name + " id");
            EXPECT_TRUE(Reported((c.prefix + "Illegal Buffer Index").c_str())) << name << " " << id;
        }
    }
    // A 32-bit integer id is refused as well; a real id is truncated.
    EXPECT_EQ(Real("buffer_get_size", {I32(b)}), -1.0);
    // The 32-bit integer id is refused just like the 64-bit one, answering -1.
    EXPECT_TRUE(Reported("Illegal argument type"));
    Create(24, eBuffer_Fixed); // id 1
    Create(40, eBuffer_Fixed); // id 2
    // 2.9 truncates to 2, the 40-byte buffer; -0.5 truncates toward zero to 0, so it names the
    // 16-byte buffer b instead of failing as a negative id.
    EXPECT_EQ(Real("buffer_get_size", {R(2.9)}), 40.0);
    EXPECT_EQ(Real("buffer_get_size", {R(-0.5)}), 16.0); // truncation toward zero: buffer 0
}

// Each data type written and read back through script values, in every kind
// of buffer, with the positions alignment 4 gives.
TEST_F(BufferBuiltins, TypedRoundTripsPerKind)
{
    struct Value {
        int type;
        TestValue written;
        TestValue read; // what comes back
        int bytes;
    };
    std::vector<Value> values;
    values.push_back({eBuffer_U8, R(255), R(255), 1});
    values.push_back({eBuffer_S8, R(-128), R(-128), 1});
    values.push_back({eBuffer_U16, R(65535), R(65535), 2});
    values.push_back({eBuffer_S16, R(-32768), R(-32768), 2});
    values.push_back({eBuffer_U32, R(4294967295.0), R(4294967295.0), 4});
    values.push_back({eBuffer_S32, R(-2147483648.0), R(-2147483648.0), 4});
    // A 32-bit float cannot hold 0.1 exactly, so the read gives back 0.1 rounded to float, not the
    // double that was written.
    values.push_back({eBuffer_F32, R(0.1), R((double)0.1f), 4});
    values.push_back({eBuffer_F64, R(0.1), R(0.1), 8});
    // 0.7 is stored as true and reads back as 1.
    values.push_back({eBuffer_Bool, R(0.7), R(1), 1});
    // The 4 bytes are one more than the three UTF-8 bytes of "hé".
    values.push_back({eBuffer_String, S("hé"), S("hé"), 4});
    struct KindCase {
        int kind;
        int size;
    } kinds[] = {{eBuffer_Fixed, 64}, {eBuffer_Grow, 1}, {eBuffer_Wrap, 64}};
    for (const KindCase& k : kinds) {
        // A growing buffer starts at one byte, so every write after the first has to grow it; 64
        // bytes is more than the 44 that fixed and wrapping buffers need, so neither runs out nor
        // wraps.
        int b = Create(k.size, k.kind, 4);
        int expectPosition = 0;
        for (const Value& v : values) {
            EXPECT_EQ(Real("buffer_write", {R(b), R(v.type), v.written}), 0.0) << k.kind << " " << v.type;
            // Each write starts at the next multiple of the alignment.
            expectPosition = (expectPosition + 3) / 4 * 4 + v.bytes;
            // Worked positions with alignment 4: U8 ends at 1, S8 starts at 4 and ends at 5, U16
            // runs 8 to 10, S16 12 to 14, U32 16 to 20, S32 20 to 24, F32 24 to 28, F64 28 to 36,
            // Bool 36 to 37 and the string 40 to 44.
            EXPECT_EQ(Real("buffer_tell", {R(b)}), expectPosition) << k.kind << " " << v.type;
        }
        // Seeking back to 0 and reading in the same order must land on the same aligned positions,
        // or the values would not come back.
        EXPECT_EQ(Real("buffer_seek", {R(b), R(0), R(0)}), 0.0);
        for (const Value& v : values) {
            TestValue r = Call("buffer_read", {R(b), R(v.type)});
            ASSERT_EQ(r.v.kind, v.read.v.kind) << k.kind << " " << v.type;
            if (SValue_IsString(&r.v)) EXPECT_STREQ(r.v.str, v.read.v.str);
            else EXPECT_EQ(r.v.val, v.read.v.val) << k.kind << " " << v.type;
        }
        EXPECT_TRUE(NothingReported());
    }
    // A fast buffer takes unsigned bytes only.
    int fast = Create(2, eBuffer_Fast);
    // A two-byte fast buffer: the S8 write is refused with BUFFER_FAST_WRONG_TYPE and does not
    // move the position, so the 7 lands at byte 1 and the third unsigned byte finds no room.
    EXPECT_EQ(Real("buffer_write", {R(fast), R(eBuffer_U8), R(200)}), 0.0);
    EXPECT_EQ(Real("buffer_write", {R(fast), R(eBuffer_S8), R(-2)}), BUFFER_FAST_WRONG_TYPE);
    EXPECT_EQ(Real("buffer_write", {R(fast), R(eBuffer_U8), R(7)}), 0.0);
    EXPECT_EQ(Real("buffer_write", {R(fast), R(eBuffer_U8), R(8)}), BUFFER_NO_ROOM);
    EXPECT_EQ(Real("buffer_peek", {R(fast), R(0), R(eBuffer_U8)}), 200.0);
    EXPECT_EQ(Real("buffer_peek", {R(fast), R(1), R(eBuffer_U8)}), 7.0);
}

TEST_F(BufferBuiltins, WriteChecksTheValueAgainstTheType)
{
    int b = Create(32, eBuffer_Grow);
    struct Case {
        int type;
        TestValue value;
        bool accepted;
    } cases[] = {
        {eBuffer_String, R(5), false}, {eBuffer_String, S("5"), true}, {eBuffer_Text, R(5), true},
        {eBuffer_Text, S("5"), true},  {eBuffer_U8, S("5"), false},    {eBuffer_F64, I64(5), false},
        {eBuffer_S32, I32(5), false},
    };
    // A string type takes only string values, a text type takes reals and strings, and numeric
    // types take only reals; 32- and 64-bit integers are refused even for numeric types.
    for (Case& c : cases) {
        double r = Real("buffer_write", {R(b), R(c.type), c.value});
        if (c.accepted) {
            // Accepted values are judged by the absence of a report, with any result of -1 or more
            // allowed.
            EXPECT_GE(r, -1.0) << c.type;
            EXPECT_TRUE(NothingReported()) << c.type;
        } else {
            EXPECT_EQ(r, -1.0) << c.type;
            EXPECT_TRUE(Reported("Wrong fwl type for buffer type")) << c.type;
        }
    }
    // Writes that the buffer itself refuses come back as its result codes,
    // without a report.
    int fixed = Create(2, eBuffer_Fixed);
    // The fixed buffer has 2 bytes, too few for a 4-byte U32, and 99 is no known type; both come
    // back as result codes with nothing reported.
    EXPECT_EQ(Real("buffer_write", {R(fixed), R(eBuffer_U32), R(1)}), BUFFER_NO_ROOM);
    EXPECT_EQ(Real("buffer_write", {R(fixed), R(99), R(1)}), BUFFER_BAD_TYPE);
    EXPECT_TRUE(NothingReported());
    // Poke and fill take reals only.
    Call("buffer_poke", {R(b), R(0), R(eBuffer_String), S("x")});
    // Poke and fill refuse a string value even with a string or text type that buffer_write would
    // accept it for.
    EXPECT_TRUE(Reported("Illegal argument type"));
    Call("buffer_fill", {R(b), R(0), R(eBuffer_Text), S("x"), R(4)});
    EXPECT_TRUE(Reported("Illegal argument type"));
}

// Seeks from the start, the position and the end (the end base counts
// back from the end); then a one-byte write at the new position: past the
// end a fixed buffer has no room, a wrapping one writes where it wraps to
// and a growing one grows.
TEST_F(BufferBuiltins, SeekTellAndWritingThere)
{
    // Each case seeks a 16-byte buffer from position 10, then writes one byte. Worked: base 1
    // offset 3 gives 13; base 2 offset 4 gives 16 - 4 = 12; base 2 offset 99 and base 1 offset -99
    // would go below 0 and stop at 0; a fixed buffer keeps positions past its end, such as 99; a
    // wrapping buffer takes 10 + 8 = 18 to 2 and 10 - 11 = -1 to 15 on relative seeks, but reports
    // 18 when seeking from the start and wraps only on the write.
    struct Case {
        int kind;
        int base;
        int offset;
        double position;
        double writeResult;
        double byteAt; // offset of the written byte, -1 when none
    } cases[] = {
        {eBuffer_Fixed, 0, 5, 5, 0, 5},      {eBuffer_Fixed, 1, 3, 13, 0, 13},
        {eBuffer_Fixed, 2, 4, 12, 0, 12},    {eBuffer_Fixed, 2, 99, 0, 0, 0},
        {eBuffer_Fixed, 0, -3, 0, 0, 0},     {eBuffer_Fixed, 1, -99, 0, 0, 0},
        {eBuffer_Fixed, 0, 16, 16, BUFFER_NO_ROOM, -1},
        {eBuffer_Fixed, 0, 99, 99, BUFFER_NO_ROOM, -1},
        {eBuffer_Wrap, 1, 8, 2, 0, 2},       {eBuffer_Wrap, 1, -11, 15, 0, 15},
        {eBuffer_Wrap, 0, 18, 18, 0, 2},
        {eBuffer_Grow, 0, 20, 20, 0, 20},
    };
    for (const Case& c : cases) {
        int b = Create(16, c.kind);
        // Starting every case at 10 gives the relative base a known position to add to.
        Call("buffer_seek", {R(b), R(0), R(10)});
        double r = Real("buffer_seek", {R(b), R(c.base), R(c.offset)});
        EXPECT_EQ(r, c.position) << c.kind << " " << c.base << " " << c.offset;
        EXPECT_EQ(Real("buffer_tell", {R(b)}), c.position);
        EXPECT_EQ(Real("buffer_write", {R(b), R(eBuffer_U8), R(0xA5)}), c.writeResult) << c.kind << " " << c.offset;
        IBuffer* buffer = BufferTable_Get(b);
        // Every byte but the written one must still be zero, so new and grown bytes start at zero
        // and a write with no room changes nothing.
        for (int i = 0; i < buffer->GetSize(); ++i)
            EXPECT_EQ(buffer->GetData()[i], i == c.byteAt ? 0xA5 : 0) << c.kind << " " << c.offset << " @" << i;
        // Deleting frees slot 0, so each case creates its buffer at id 0 again.
        Call("buffer_delete", {R(b)});
    }
    // The loop deleted every buffer, so id 0 names nothing here and the seek fails with the index
    // error.
    EXPECT_EQ(Real("buffer_seek", {R(0), R(3), R(1)}), -1.0);
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(BufferBuiltins, PeekPokeFillCopyResize)
{
    int a = Create(16, eBuffer_Fixed);
    int b = Create(8, eBuffer_Grow);
    // Filling 16 bytes with a two-byte value repeats it 8 times, so its last copy starts at byte
    // 14.
    Call("buffer_fill", {R(a), R(0), R(eBuffer_U16), R(0x0102), R(16)});
    EXPECT_EQ(Real("buffer_peek", {R(a), R(14), R(eBuffer_U16)}), 0x0102);
    Call("buffer_poke", {R(a), R(3), R(eBuffer_U8), R(0xFF)});
    // Poking 0xFF into byte 3 turns the pair at 2 into 0xFF02: byte 2 keeps the low 0x02 and byte
    // 3 is the high byte, so values are stored little-endian.
    EXPECT_EQ(Real("buffer_peek", {R(a), R(2), R(eBuffer_U16)}), 0xFF02);
    // Copy into a growing buffer past its end grows it.
    Call("buffer_copy", {R(a), R(0), R(16), R(b), R(4)});
    // Copying 16 bytes to offset 4 needs 20 bytes, so b grows from 8 to 20, and a's bytes 2 and 3
    // land at 6 and 7.
    EXPECT_EQ(Real("buffer_get_size", {R(b)}), 20.0);
    EXPECT_EQ(Real("buffer_peek", {R(b), R(6), R(eBuffer_U16)}), 0xFF02);
    EXPECT_TRUE(NothingReported());

    // Copying a buffer into itself is refused even when the source and target ranges do not
    // overlap.
    Call("buffer_copy", {R(a), R(0), R(10), R(a), R(20)});
    EXPECT_TRUE(Reported("Source and Destination buffers can't be the same"));
    Call("buffer_copy", {R(a), R(0), R(10), R(9), R(0)});
    EXPECT_TRUE(Reported("Illegal Source Buffer Index")); // a wrong target too
    Call("buffer_copy", {R(9), R(0), R(10), R(a), R(0)});
    EXPECT_TRUE(Reported("Illegal Source Buffer Index"));

    Call("buffer_resize", {R(a), R(4)});
    // After shrinking to 4 bytes, a peek at offset 4 is past the end and a U32 poke at 3 would
    // need bytes 3 to 6, so both are dropped without a report.
    EXPECT_EQ(Real("buffer_get_size", {R(a)}), 4.0);
    // Out of range peeks read nothing and pokes write nothing.
    EXPECT_EQ(Real("buffer_peek", {R(a), R(4), R(eBuffer_U8)}), 0.0);
    Call("buffer_poke", {R(a), R(-1), R(eBuffer_U8), R(1)});
    Call("buffer_poke", {R(a), R(3), R(eBuffer_U32), R(1)});
    EXPECT_TRUE(NothingReported());
}

TEST_F(BufferBuiltins, SizeofEachType)
{
    const int sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int type = 0; type < 15; ++type) EXPECT_EQ(Real("buffer_sizeof", {R(type)}), sizes[type]) << type;
    // A string in place of the type number is refused with -1.
    EXPECT_EQ(Real("buffer_sizeof", {S("1")}), -1.0);
    EXPECT_TRUE(Reported("Illegal argument type"));
}

TEST_F(BufferBuiltins, DigestsMatchPublishedVectors)
{
    struct Case {
        const char* text;
        const char* md5;  // RFC 1321 appendix A.5
        const char* sha1; // FIPS 180 examples and the usual empty-message digest
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    // Each text fills a buffer of exactly its own length, so the explicit length and -1 for the
    // whole buffer must give the same digest.
    for (const Case& c : cases) {
        int b = FromText(c.text);
        double n = (double)std::strlen(c.text);
        EXPECT_EQ(Text("buffer_md5", {R(b), R(0), R(n)}), c.md5) << c.text;
        EXPECT_EQ(Text("buffer_sha1", {R(b), R(0), R(n)}), c.sha1) << c.text;
        EXPECT_EQ(Text("buffer_md5", {R(b), R(0), R(-1)}), c.md5) << c.text; // -1: the whole buffer
    }
    // Empty regions: the digests of no bytes.
    int b = FromText("abc");
    // A length of 0 digests no bytes and gives the standard empty-message digests, whatever the
    // buffer holds.
    EXPECT_EQ(Text("buffer_md5", {R(b), R(0), R(0)}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Text("buffer_sha1", {R(b), R(0), R(0)}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // A region past the end is cut to the buffer.
    EXPECT_EQ(Text("buffer_md5", {R(b), R(1), R(100)}), Text("buffer_md5", {R(FromText("bc")), R(0), R(2)}));
    EXPECT_EQ(Text("buffer_md5", {R(77), R(0), R(1)}), "<none>");
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(BufferBuiltins, Base64MatchesRfcVectors)
{
    struct Case {
        const char* bytes;
        const char* encoded; // RFC 4648 section 10
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
    };
    // Each RFC vector is encoded from a buffer of its bytes and decoded into a new buffer whose
    // size equals the byte count, so the padding adds no bytes.
    for (const Case& c : cases) {
        double n = (double)std::strlen(c.bytes);
        EXPECT_EQ(Text("buffer_base64_encode", {R(FromText(c.bytes)), R(0), R(n)}), c.encoded);
        int d = (int)Real("buffer_base64_decode", {S(c.encoded)});
        ASSERT_GE(d, 0) << c.encoded;
        EXPECT_EQ(Real("buffer_get_size", {R(d)}), n) << c.encoded;
        EXPECT_EQ(std::string((const char*)BufferTable_Get(d)->GetData(), (size_t)n), c.bytes);
    }
    // Into an existing buffer at an offset.
    int b = Create(8, eBuffer_Fixed);
    // The _ext form decodes into an existing buffer at the given offset, here bytes 2 to 4 of the
    // 8.
    Call("buffer_base64_decode_ext", {R(b), S("Zm9v"), R(2)});
    EXPECT_EQ(std::string((const char*)BufferTable_Get(b)->GetData() + 2, 3), "foo");
    // A real in place of the Base64 text is refused with -1.
    EXPECT_EQ(Real("buffer_base64_decode", {R(1)}), -1.0);
    EXPECT_TRUE(Reported("Illegal argument type"));
}

TEST_F(BufferBuiltins, SaveAndLoadFiles)
{
    int b = FromText("0123456789");
    // Names are resolved under the save folder; save_ext with offset 2 and size 5 writes the bytes
    // "23456".
    Call("buffer_save", {R(b), S("whole.bin")});
    EXPECT_EQ(Get(save + "/whole.bin"), "0123456789");
    Call("buffer_save_ext", {R(b), S("part.bin"), R(2), R(5)});
    EXPECT_EQ(Get(save + "/part.bin"), "23456");

    int loaded = (int)Real("buffer_load", {S("whole.bin")});
    // buffer_load takes the next slot, b + 1, and makes a growing buffer holding the file's 10
    // bytes, the same content as b.
    ASSERT_EQ(loaded, b + 1);
    EXPECT_EQ(Real("buffer_get_size", {R(loaded)}), 10.0);
    EXPECT_EQ(Text("buffer_md5", {R(loaded), R(0), R(-1)}), Text("buffer_md5", {R(b), R(0), R(-1)}));
    EXPECT_EQ(BufferTable_Get(loaded)->GetKind(), eBuffer_Grow);

    // Game-folder files are read when the save area has none.
    Put(game + "/data.bin", "abc");
    // No data.bin exists under the save folder, so the game folder's copy is the one loaded.
    int fromGame = (int)Real("buffer_load", {S("data.bin")});
    EXPECT_EQ(Real("buffer_get_size", {R(fromGame)}), 3.0);

    // Into existing buffers.
    int target = Create(12, eBuffer_Fixed);
    // load_ext reads the whole file into the buffer at offset 4; load_partial reads 2 bytes from
    // file offset 7 into buffer offset 0, giving "78".
    Call("buffer_load_ext", {R(target), S("part.bin"), R(4)});
    EXPECT_EQ(std::string((const char*)BufferTable_Get(target)->GetData() + 4, 5), "23456");
    Call("buffer_load_partial", {R(target), S("whole.bin"), R(7), R(2), R(0)});
    EXPECT_EQ(std::string((const char*)BufferTable_Get(target)->GetData(), 2), "78");
    EXPECT_TRUE(NothingReported());

    // A missing file uses no slot.
    int before = g_Buffers.count;
    // The failed load answers -1, and the next create still takes target + 1, so the load used no
    // slot.
    EXPECT_EQ(Real("buffer_load", {S("missing.bin")}), -1.0);
    EXPECT_TRUE(Reported("Cannot load buffer file"));
    EXPECT_EQ(Create(1, eBuffer_Fixed), target + 1);
    EXPECT_EQ(g_Buffers.count, before);

    // Names that leave the save area are refused.
    Call("buffer_save", {R(b), S("../escape.bin")});
    // A name climbing out with .. and an absolute path are both refused, so neither file appears;
    // loading from outside fails the same way as a missing file.
    Call("buffer_save", {R(b), S("/tmp/fw_buffer_escape.bin")});
    EXPECT_FALSE(Exists(root + "/escape.bin"));
    EXPECT_FALSE(Exists("/tmp/fw_buffer_escape.bin"));
    Put(root + "/outside.bin", "secret");
    EXPECT_EQ(Real("buffer_load", {S("../outside.bin")}), -1.0);
    EXPECT_TRUE(Reported("Cannot load buffer file"));
}

TEST_F(BufferBuiltins, AddressSurfacesAndVertexBuffers)
{
    // Alignment 16 makes the data address a multiple of 16; buffer_get_address hands that address
    // back as a pointer value.
    int b = Create(16, eBuffer_Fixed, 16);
    TestValue address = Call("buffer_get_address", {R(b)});
    EXPECT_EQ(address.v.kind, (uint32_t)VALUE_PTR);
    EXPECT_EQ(address.v.ptr, (intptr_t)BufferTable_Get(b)->GetData());
    EXPECT_EQ(address.v.ptr % 16, 0);
    // An unknown id still answers a pointer value, with address 0, and the error is reported under
    // the built-in's name.
    TestValue none = Call("buffer_get_address", {R(5)});
    EXPECT_EQ(none.v.kind, (uint32_t)VALUE_PTR);
    EXPECT_EQ(none.v.ptr, 0);
    EXPECT_TRUE(Reported("buffer_get_address: Illegal Buffer Index"));
    Call("buffer_get_address", {S("0")});
    EXPECT_TRUE(Reported("buffer_get_address: Illegal argument type"));

    // No surface 3 exists.
    EXPECT_EQ(Real("buffer_get_surface", {R(b), R(3), R(0), R(0), R(0)}), -1.0);
    // No surface 3 exists, so both surface built-ins answer -1 and report it under their prefix.
    EXPECT_TRUE(Reported("Error in buffer_get_surface(): surface does not exist"));
    EXPECT_EQ(Real("buffer_set_surface", {R(b), R(3), R(0), R(0), R(0)}), -1.0);
    EXPECT_TRUE(Reported("Error in buffer_set_surface(): surface does not exist"));

    // No vertex buffer 0 exists.
    EXPECT_EQ(Real("buffer_create_from_vertex_buffer", {R(0), R(eBuffer_Grow), R(1)}), -1.0);
    // With no vertex buffer 0, the two create forms answer -1 while the copy form answers 0 and
    // reports its own index message.
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."));
    EXPECT_EQ(Real("buffer_create_from_vertex_buffer_ext", {R(0), R(eBuffer_Grow), R(1), R(0), R(1)}), -1.0);
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."));
    EXPECT_EQ(Real("buffer_copy_from_vertex_buffer", {R(0), R(0), R(1), R(b), R(0)}), 0.0);
    EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"));
    Call("buffer_create_from_vertex_buffer", {R(0), R(eBuffer_Grow)});
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Illegal argument count"));
    Call("buffer_copy_from_vertex_buffer", {R(0), R(0), R(1), S("b"), R(0)});
    EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Illegal argument type"));
}

} // namespace
