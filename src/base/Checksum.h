// Small codecs shared by the containers, the byte buffers, the built-ins and
// the network layer: CRC-32 (kept without its final inversion, which every
// stored hash and packet check of the runner relies on), MD5, SHA-1 and
// Base64 with the standard alphabet.
#pragma once

#include <cstdint>

// ---- CRC-32 -----------------------------------------------------------------
// Table of the reflected polynomial 0xEDB88320 (the same table as zlib's).
extern uint32_t g_CRC32Table[256];

// Fills g_CRC32Table. Called once at start-up before any hashing; the table is
// read-only afterwards, so hashing is safe from any thread.
void CRC32_InitTable();
// CRC-32 of a terminated text, started at 0xFFFFFFFF and not inverted at the
// end; null or the empty text give 0xFFFFFFFF.
uint32_t CRC32_OfString(const char* text);
// The same over exactly length bytes; 0xFFFFFFFF for a length of 0 or less.
uint32_t CRC32_OfBytes(const void* bytes, int32_t length);

// ---- MD5 --------------------------------------------------------------------
struct SMD5Context {
    uint32_t count[2];    // number of input bits modulo 2^64, low word first
    uint32_t state[4];
    uint8_t buffer[64];   // the block being filled
    uint8_t digest[16];   // written by MD5_Final
};

void MD5_Init(SMD5Context* ctx);
void MD5_Update(SMD5Context* ctx, const void* bytes, uint32_t length);
// Pads, and leaves the 16-byte digest (state words in little-endian byte
// order) in ctx->digest.
void MD5_Final(SMD5Context* ctx);
void MD5_Transform(uint32_t state[4], const uint32_t block[16]);

// ---- SHA-1 ------------------------------------------------------------------
struct SSHA1Context {
    uint32_t Intermediate_Hash[5];
    uint32_t Length_Low;          // number of input bits
    uint32_t Length_High;
    uint8_t Message_Block[64];
    int32_t Message_Block_Index;  // bytes held in Message_Block
    int32_t Computed;             // set once the padding has been applied
    int32_t Corrupted;            // set by overflowing input or input after the result
};

void SHA1_Reset(SSHA1Context* ctx);
void SHA1_Input(SSHA1Context* ctx, const void* bytes, uint32_t length);
// Applies the padding on its first call only. Returns 1 when the digest
// (Intermediate_Hash, each word most significant byte first) is available,
// 0 when the context is corrupted.
int SHA1_Result(SSHA1Context* ctx);
void SHA1_ProcessBlock(SSHA1Context* ctx);
void SHA1_PadMessage(SSHA1Context* ctx);

// ---- Base64 -----------------------------------------------------------------
// Writes 4 * ceil(length / 3) characters and a terminating zero. Callers give
// an area of length * 4 / 3 + 4 bytes.
void Base64_EncodeBytes(const void* bytes, int32_t length, char* out);
// Decodes groups of four characters until the first "=", the first character
// outside the alphabet or the end of the text. At most capacity - 1 bytes are
// written (the last byte of the area never gets data); with terminate set a
// zero follows the data when it still lies before that last byte.
void Base64_DecodeText(const char* text, int32_t capacity, uint8_t* out, uint8_t terminate);
