/*
 * Computes CRC-32 checks, MD5 and SHA-1 digests and Base64 text for byte blocks, with no
 * allocation anywhere. CRC-32 runs byte by byte through the shared g_CRC32Table. MD5 and SHA-1 are
 * streaming: a context is reset (MD5_Init, SHA1_Reset), fed any number of pieces (MD5_Update,
 * SHA1_Input), then closed (MD5_Final, SHA1_Result), which pads the message with its bit length
 * and leaves the digest in ctx->digest or in Intermediate_Hash. Both collect input in a 64-byte
 * block and run their compression step (MD5_Transform, SHA1_ProcessBlock) on each full block. The
 * Base64 pair turns three bytes into four alphabet characters and back, the decoder writing into
 * an area whose size the caller gives.
 */
#include "base/Checksum.h"

#include <cstring>

// ---- CRC-32 -----------------------------------------------------------------

// The table is constant data from the start, so hashing done before
// CRC32_InitTable runs (static constructors, tests) already gives the right
// values; CRC32_InitTable computes the same entries again.
uint32_t g_CRC32Table[256] = {
    0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu,
    0xE963A535u, 0x9E6495A3u, 0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u,
    0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u, 0x1DB71064u, 0x6AB020F2u,
    0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
    0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u,
    0xFA0F3D63u, 0x8D080DF5u, 0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u,
    0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu, 0x35B5A8FAu, 0x42B2986Cu,
    0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
    0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u,
    0xCFBA9599u, 0xB8BDA50Fu, 0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u,
    0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du, 0x76DC4190u, 0x01DB7106u,
    0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
    0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du,
    0x91646C97u, 0xE6635C01u, 0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu,
    0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u, 0x65B0D9C6u, 0x12B7E950u,
    0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
    0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u,
    0xA4D1C46Du, 0xD3D6F4FBu, 0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u,
    0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u, 0x5005713Cu, 0x270241AAu,
    0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
    0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u,
    0xB7BD5C3Bu, 0xC0BA6CADu, 0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au,
    0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u, 0xE3630B12u, 0x94643B84u,
    0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
    0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu,
    0x196C3671u, 0x6E6B06E7u, 0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu,
    0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u, 0xD6D6A3E8u, 0xA1D1937Eu,
    0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
    0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u,
    0x316E8EEFu, 0x4669BE79u, 0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u,
    0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu, 0xC5BA3BBEu, 0xB2BD0B28u,
    0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
    0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu,
    0x72076785u, 0x05005713u, 0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u,
    0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u, 0x86D3D2D4u, 0xF1D4E242u,
    0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
    0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u,
    0x616BFFD3u, 0x166CCF45u, 0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u,
    0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu, 0xAED16A4Au, 0xD9D65ADCu,
    0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
    0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u,
    0x54DE5729u, 0x23D967BFu, 0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u,
    0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};

// Builds each entry from its index by eight shift-and-conditional-xor steps, giving the same
// values the table already holds.
void CRC32_InitTable()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        g_CRC32Table[n] = c;
    }
}

uint32_t CRC32_OfString(const char* text)
{
    // The register starts at all ones and is returned as it stands, with no final complement here,
    // so a null string gives 0xFFFFFFFF. Each byte indexes the table with the low register byte
    // and shifts the register right by 8.
    uint32_t crc = 0xFFFFFFFFu;
    if (!text) return crc;
    for (const uint8_t* p = (const uint8_t*)text; *p; ++p)
        crc = g_CRC32Table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t CRC32_OfBytes(const void* bytes, int32_t length)
{
    // The same step as CRC32_OfString over length bytes, zero bytes included; null input or a
    // length of 0 or less returns the starting value.
    uint32_t crc = 0xFFFFFFFFu;
    if (!bytes || length <= 0) return crc;
    const uint8_t* p = (const uint8_t*)bytes;
    for (int32_t i = 0; i < length; ++i)
        crc = g_CRC32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// ---- MD5 (RFC 1321) ---------------------------------------------------------

namespace {

// n must be 1 to 31; a shift by 32 would be undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads a little-endian 32-bit word from 4 bytes, whatever the host byte order.
inline uint32_t LoadLE32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Turns a 64-byte block into 16 little-endian words for MD5_Transform.
void MD5_TransformBytes(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    MD5_Transform(state, x);
}

} // namespace

void MD5_Init(SMD5Context* ctx)
{
    // count holds the message length in bits, low word first; buffer holds the bytes of a block
    // not yet full.
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
    std::memset(ctx->digest, 0, sizeof(ctx->digest));
}

void MD5_Transform(uint32_t state[4], const uint32_t x[16])
{
    // Four rounds of 16 steps; each step mixes one message word x[k] and a constant into one state
    // word, rotates by s and adds the next word, with the words taking turns in the order a, d, c,
    // b.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

#define MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, k, s, t) a = b + Rotl(a + f(b, c, d) + x[k] + (uint32_t)(t), s)

    MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478);
    MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756);
    MD5_STEP(MD5_F, c, d, a, b, 2, 17, 0x242070db);
    MD5_STEP(MD5_F, b, c, d, a, 3, 22, 0xc1bdceee);
    MD5_STEP(MD5_F, a, b, c, d, 4, 7, 0xf57c0faf);
    MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62a);
    MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613);
    MD5_STEP(MD5_F, b, c, d, a, 7, 22, 0xfd469501);
    MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8);
    MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7af);
    MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1);
    MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7be);
    MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122);
    MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193);
    MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438e);
    MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821);

    MD5_STEP(MD5_G, a, b, c, d, 1, 5, 0xf61e2562);
    MD5_STEP(MD5_G, d, a, b, c, 6, 9, 0xc040b340);
    MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51);
    MD5_STEP(MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aa);
    MD5_STEP(MD5_G, a, b, c, d, 5, 5, 0xd62f105d);
    MD5_STEP(MD5_G, d, a, b, c, 10, 9, 0x02441453);
    MD5_STEP(MD5_G, c, d, a, b, 15, 14, 0xd8a1e681);
    MD5_STEP(MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8);
    MD5_STEP(MD5_G, a, b, c, d, 9, 5, 0x21e1cde6);
    MD5_STEP(MD5_G, d, a, b, c, 14, 9, 0xc33707d6);
    MD5_STEP(MD5_G, c, d, a, b, 3, 14, 0xf4d50d87);
    MD5_STEP(MD5_G, b, c, d, a, 8, 20, 0x455a14ed);
    MD5_STEP(MD5_G, a, b, c, d, 13, 5, 0xa9e3e905);
    MD5_STEP(MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8);
    MD5_STEP(MD5_G, c, d, a, b, 7, 14, 0x676f02d9);
    MD5_STEP(MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8a);

    MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942);
    MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681);
    MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122);
    MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380c);
    MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44);
    MD5_STEP(MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9);
    MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60);
    MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70);
    MD5_STEP(MD5_H, a, b, c, d, 13, 4, 0x289b7ec6);
    MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fa);
    MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085);
    MD5_STEP(MD5_H, b, c, d, a, 6, 23, 0x04881d05);
    MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039);
    MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5);
    MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8);
    MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665);

    MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244);
    MD5_STEP(MD5_I, d, a, b, c, 7, 10, 0x432aff97);
    MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7);
    MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039);
    MD5_STEP(MD5_I, a, b, c, d, 12, 6, 0x655b59c3);
    MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92);
    MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47d);
    MD5_STEP(MD5_I, b, c, d, a, 1, 21, 0x85845dd1);
    MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f);
    MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0);
    MD5_STEP(MD5_I, c, d, a, b, 6, 15, 0xa3014314);
    MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1);
    MD5_STEP(MD5_I, a, b, c, d, 4, 6, 0xf7537e82);
    MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235);
    MD5_STEP(MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb);
    MD5_STEP(MD5_I, b, c, d, a, 9, 21, 0xeb86d391);

#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_G
#undef MD5_F

    // The block's result is added to the incoming state rather than stored over it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Update(SMD5Context* ctx, const void* bytes, uint32_t length)
{
    if (!bytes || length == 0) return;
    const uint8_t* in = (const uint8_t*)bytes;
    // Bytes already buffered, read before the count grows: the byte count modulo 64.
    uint32_t held = (ctx->count[0] >> 3) & 0x3F;

    // The bit count is 64 bits over two words: a low word smaller than what was added means it
    // wrapped and carries one, and length >> 29 adds the bits that shifted out of length << 3.
    uint32_t lowBits = length << 3;
    ctx->count[0] += lowBits;
    if (ctx->count[0] < lowBits) ctx->count[1]++;
    ctx->count[1] += length >> 29;

    uint32_t i = 0;
    uint32_t room = 64 - held;
    // When the input reaches the end of the held block, that block is completed and compressed,
    // then whole 64-byte blocks straight from the input, and the tail starts a new held block.
    // Held 60 and length 10: 4 bytes complete the block, the loop finds no full block, and 6 bytes
    // stay held.
    if (length >= room) {
        std::memcpy(ctx->buffer + held, in, room);
        MD5_TransformBytes(ctx->state, ctx->buffer);
        for (i = room; i + 63 < length; i += 64) MD5_TransformBytes(ctx->state, in + i);
        held = 0;
    }
    std::memcpy(ctx->buffer + held, in + i, length - i);
}

void MD5_Final(SMD5Context* ctx)
{
    // The bit count is saved before padding, which raises the count itself.
    uint8_t bits[8];
    StoreLE32(bits, ctx->count[0]);
    StoreLE32(bits + 4, ctx->count[1]);

    static const uint8_t padding[64] = {0x80};
    uint32_t held = (ctx->count[0] >> 3) & 0x3F;
    // Pads so the held bytes reach 56 modulo 64, leaving room for exactly the 8-byte count: held
    // 10 pads 46, held 60 pads 60 (to 120, which is 56 into the next block), held 56 pads a full
    // 64.
    uint32_t padLen = (held < 56) ? (56 - held) : (120 - held);
    MD5_Update(ctx, padding, padLen);
    MD5_Update(ctx, bits, 8);

    // The last Update leaves the block empty; the digest is the four state words, low byte first.
    // The context is not reset.
    for (int i = 0; i < 4; ++i) StoreLE32(ctx->digest + 4 * i, ctx->state[i]);
}

// ---- SHA-1 (RFC 3174) -------------------------------------------------------

void SHA1_Reset(SSHA1Context* ctx)
{
    // Length_Low and Length_High together count message bits; Computed marks a finished digest and
    // Corrupted a refused context.
    ctx->Length_Low = 0;
    ctx->Length_High = 0;
    ctx->Message_Block_Index = 0;
    ctx->Intermediate_Hash[0] = 0x67452301u;
    ctx->Intermediate_Hash[1] = 0xEFCDAB89u;
    ctx->Intermediate_Hash[2] = 0x98BADCFEu;
    ctx->Intermediate_Hash[3] = 0x10325476u;
    ctx->Intermediate_Hash[4] = 0xC3D2E1F0u;
    std::memset(ctx->Message_Block, 0, sizeof(ctx->Message_Block));
    ctx->Computed = 0;
    ctx->Corrupted = 0;
}

void SHA1_Input(SSHA1Context* ctx, const void* bytes, uint32_t length)
{
    if (!bytes || length == 0) return;
    // Feeding a finished or refused context refuses it for good, so SHA1_Result then returns 0.
    if (ctx->Computed || ctx->Corrupted) {
        ctx->Corrupted = 1;
        return;
    }
    const uint8_t* in = (const uint8_t*)bytes;
    // One byte at a time into the 64-byte block, compressing whenever it fills.
    for (uint32_t i = 0; i < length && !ctx->Corrupted; ++i) {
        ctx->Message_Block[ctx->Message_Block_Index++] = in[i];
        ctx->Length_Low += 8;
        if (ctx->Length_Low == 0) {
            ctx->Length_High++;
            if (ctx->Length_High == 0) ctx->Corrupted = 1; // more than 2^64 bits
        }
        if (ctx->Message_Block_Index == 64) SHA1_ProcessBlock(ctx);
    }
}

void SHA1_ProcessBlock(SSHA1Context* ctx)
{
    static const uint32_t K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = ctx->Message_Block + 4 * t;
        // Words are read big-endian, unlike MD5.
        w[t] = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    }
    // The 16 block words are expanded to 80, each the xor of four earlier words rotated left by
    // one.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->Intermediate_Hash[0], b = ctx->Intermediate_Hash[1], c = ctx->Intermediate_Hash[2],
             d = ctx->Intermediate_Hash[3], e = ctx->Intermediate_Hash[4];
    // 80 steps in four groups of 20, each group with its own function and its own K constant,
    // picked by t / 20.
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) f = (b & c) | (~b & d);
        else if (t < 40) f = b ^ c ^ d;
        else if (t < 60) f = (b & c) | (b & d) | (c & d);
        else f = b ^ c ^ d;
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    ctx->Intermediate_Hash[0] += a;
    ctx->Intermediate_Hash[1] += b;
    ctx->Intermediate_Hash[2] += c;
    ctx->Intermediate_Hash[3] += d;
    ctx->Intermediate_Hash[4] += e;
    // The block is used up; the next byte starts a new one.
    ctx->Message_Block_Index = 0;
}

void SHA1_PadMessage(SSHA1Context* ctx)
{
    // 0x80, zeros to 56 bytes modulo 64, then the 64-bit big-endian bit count;
    // a block too full for the count is closed and a new one started.
    if (ctx->Message_Block_Index > 55) {
        // Index 60: 0x80 goes at 60, zeros run to 64, the block is compressed, then 56 zeros start
        // the block that carries the count.
        ctx->Message_Block[ctx->Message_Block_Index++] = 0x80;
        while (ctx->Message_Block_Index < 64) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
        SHA1_ProcessBlock(ctx);
        while (ctx->Message_Block_Index < 56) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
    } else {
        // Index 20: 0x80 goes at 20 and zeros run up to byte 56.
        ctx->Message_Block[ctx->Message_Block_Index++] = 0x80;
        while (ctx->Message_Block_Index < 56) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
    }
    // The bit count goes in big-endian, high word first, filling bytes 56 to 63.
    uint8_t* p = ctx->Message_Block + 56;
    p[0] = (uint8_t)(ctx->Length_High >> 24);
    p[1] = (uint8_t)(ctx->Length_High >> 16);
    p[2] = (uint8_t)(ctx->Length_High >> 8);
    p[3] = (uint8_t)ctx->Length_High;
    p[4] = (uint8_t)(ctx->Length_Low >> 24);
    p[5] = (uint8_t)(ctx->Length_Low >> 16);
    p[6] = (uint8_t)(ctx->Length_Low >> 8);
    p[7] = (uint8_t)ctx->Length_Low;
    SHA1_ProcessBlock(ctx);
}

int SHA1_Result(SSHA1Context* ctx)
{
    // A refused context returns 0 and leaves the hash as it stands.
    if (ctx->Corrupted) return 0;
    // Only the first call pads and compresses; the block and length are cleared afterwards, and
    // later calls return 1 with the same hash. The digest is the five Intermediate_Hash words.
    if (!ctx->Computed) {
        SHA1_PadMessage(ctx);
        std::memset(ctx->Message_Block, 0, sizeof(ctx->Message_Block));
        ctx->Length_Low = 0;
        ctx->Length_High = 0;
        ctx->Computed = 1;
    }
    return 1;
}

// ---- Base64 (RFC 4648) ------------------------------------------------------

namespace {

// The 64 characters in value order, so index 0 to 63 picks a character.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1 for anything else ("=" included).
inline int Base64Value(uint8_t c)
{
    // The inverse of kBase64Alphabet.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

void Base64_EncodeBytes(const void* bytes, int32_t length, char* out)
{
    if (!out) return;
    const uint8_t* in = (const uint8_t*)bytes;
    // Null or negative input encodes as an empty string; out must hold 4 characters for each
    // started group of three bytes, plus the terminator.
    if (!in || length < 0) length = 0;
    char* o = out;
    int32_t i = 0;
    for (; i + 2 < length; i += 3) {
        // Three bytes form a 24-bit value, split into four 6-bit alphabet indices from the top.
        uint32_t v = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8) | in[i + 2];
        *o++ = kBase64Alphabet[(v >> 18) & 63];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = kBase64Alphabet[v & 63];
    }
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    int32_t rest = length - i;
    if (rest == 1) {
        uint32_t v = (uint32_t)in[i] << 16;
        *o++ = kBase64Alphabet[(v >> 18) & 63];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (rest == 2) {
        uint32_t v = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8);
        *o++ = kBase64Alphabet[(v >> 18) & 63];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    *o = 0;
}

void Base64_DecodeText(const char* text, int32_t capacity, uint8_t* out, uint8_t terminate)
{
    if (!text || !out || capacity <= 0) return;
    const int32_t limit = capacity - 1; // the last byte of the area never gets data
    int32_t written = 0;
    // Drops bytes once the limit is reached, so no write ever lands at or past capacity - 1.
    auto put = [&](uint8_t b) {
        if (written < limit) out[written++] = b;
    };

    const uint8_t* p = (const uint8_t*)text;
    int vals[4];
    int n = 0;
    // Decoding stops at the first character outside the alphabet, so anything after a "=" or a
    // space is ignored.
    for (;; ++p) {
        int v = Base64Value(*p);
        if (v < 0) break; // "=", a character outside the alphabet, or the end
        vals[n++] = v;
        if (n == 4) {
            put((uint8_t)((vals[0] << 2) | (vals[1] >> 4)));
            put((uint8_t)((vals[1] << 4) | (vals[2] >> 2)));
            put((uint8_t)((vals[2] << 6) | vals[3]));
            n = 0;
            // With capacity 4 the limit is 3, so one full group fills it and the loop ends.
            if (written >= limit) break; // the rest would be cut anyway
        }
    }
    // A last partial group of two or three characters gives one or two bytes;
    // a single leftover character gives nothing.
    if (n >= 2) put((uint8_t)((vals[0] << 2) | (vals[1] >> 4)));
    if (n == 3) put((uint8_t)((vals[1] << 4) | (vals[2] >> 2)));

    // The terminator goes at `written` only when that byte is still below the limit; otherwise the
    // output is left without one.
    if (terminate && written < limit) out[written] = 0;
}
