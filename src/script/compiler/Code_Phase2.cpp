/*
 * Resolves the lexer's tokens into items in one pass. An identifier followed by an open
 * parenthesis is looked up as a call through the compile host. Any other identifier becomes a
 * host-named constant or a variable slot, and numbers and strings become constant values. Each
 * constant's value is moved into a growing array beside the items, and its item keeps the index.
 * ResolveInto does the walk for both entries: Resolve writes to a fresh array, ResolveTaking
 * writes over the token array in place, and Free releases the values and then both arrays.
 */
#include "script/compiler/Code_Phase2.h"

#include "base/MemoryManager.h"

#include <cstring>
#include <string>

// A '$' switches every later character to base 16 and a '.' to fractional digits; the hex branch
// is tested first. Example "$1F": '1' gives 1, then 'F' (70) gives 1*16+10+70-65 = 31. Example
// "2.5": 2, then scale 0.1 and 5*0.1+2 = 2.5. Null text gives 0.
double Code_Phase2_NumberValue(const char* text)
{
    double v = 0.0;
    double scale = 1.0;
    bool hex = false;
    bool fraction = false;
    for (const char* p = text; p && *p; p++) {
        int c = (unsigned char)*p;
        if (c == '$') {
            hex = true;
        } else if (c == '.') {
            fraction = true;
        } else if (hex) {
            // One double operation per step, in the order written.
            if (c >= 'A' && c <= 'F') v = v * 16.0 + 10.0 + c - 65.0;
            else if (c >= 'a' && c <= 'f') v = v * 16.0 + 10.0 + c - 97.0;
            else v = v * 16.0 + c - 48.0;
        } else if (fraction) {
            // Each fractional digit weighs a tenth of the one before, by repeated division: "0.25"
            // adds 2*0.1, then 5*0.01.
            scale = scale / 10.0;
            v = (c - 48.0) * scale + v;
        } else {
            v = v * 10.0 + c - 48.0;
        }
    }
    return v;
}

// The item's id is written only on success; an unknown name leaves the id the caller set and
// reports an error naming the function.
void Code_Phase2_ResolveCall(CCode* code, const SToken* token, SResolvedToken* item)
{
    int32_t id = -1;
    item->position = token->position;
    if (Code_Compile_GetHost()->FunctionResolve(token->text, &id)) {
        item->kind = RESOLVED_CALL;
        item->id = id;
        return;
    }
    item->kind = RESOLVED_UNKNOWN_CALL;
    std::string message = "Unknown function or script: ";
    message += token->text ? token->text : "";
    Code_Compile_Error(code, token->position, message.c_str());
}

// The host's constant lookup comes first, so a name it knows as a constant never becomes a
// variable. The local value is released on both paths.
void Code_Phase2_ResolveName(CCode* code, const SToken* token, SResolvedToken* item, SValue* out)
{
    item->position = token->position;
    SValue value{};
    if (Code_Compile_GetHost()->ResolveName(token->text, &value)) {
        item->kind = RESOLVED_CONSTANT;
        SValue_Assign(out, &value);
        CodeValue_Free(&value);
        return;
    }
    CodeValue_Free(&value);
    item->kind = RESOLVED_VARIABLE;
    // Every name that is not a constant becomes a variable here, with no error; the host supplies
    // its slot.
    item->id = Code_Compile_GetHost()->VariableId(token->text);
}

void Code_Phase2_ResolveNumber(CCode* code, const SToken* token, SResolvedToken* item, SValue* value)
{
    item->kind = RESOLVED_CONSTANT;
    item->position = token->position;
    SValue_SetReal(value, Code_Phase2_NumberValue(token->text));
}

void Code_Phase2_ResolveString(CCode* code, const SToken* token, SResolvedToken* item, SValue* value)
{
    item->kind = RESOLVED_CONSTANT;
    item->position = token->position;
    const char* text = token->text ? token->text : "";
    // Null text gives an empty string constant; the length comes from strlen, so the text ends at
    // its first zero byte.
    CodeValue_SetString(value, text, (int32_t)std::strlen(text));
}

namespace {

// Moves a constant's value to the end of the list's constants and returns
// its index.
int32_t AddConstant(SResolvedList* list, SValue* value)
{
    // Room grows to 16 first, then by half each time: 16, 24, 36, 54.
    if (list->constantCount == list->constantCapacity) {
        int32_t room = list->constantCapacity < 16 ? 16 : list->constantCapacity + list->constantCapacity / 2;
        // Not cleared: a slot is written before it is counted, and only
        // counted slots are read (a long list then grows without a copy).
        list->constants = (SValue*)MemoryManager_ReallocNoClear(list->constants, (size_t)room * sizeof(SValue));
        list->constantCapacity = room;
    }
    // The value is moved bitwise: the array now owns it and the caller's value is left empty, so
    // freeing that one releases nothing twice.
    list->constants[list->constantCount] = *value;
    *value = SValue{};
    return list->constantCount++;
}

const SValue s_NoValue = SValue_Real(0.0);

} // namespace

// No bounds check: index must lie below the list's count.
const SValue* Code_Phase2_Value(const SResolvedList* list, int32_t index)
{
    const SResolvedToken& item = list->items[index];
    return item.kind == RESOLVED_CONSTANT ? &list->constants[item.id] : &s_NoValue;
}

namespace {

// Resolves `count` tokens into `items`, which may be the tokens' own array:
// each token (and the kind of the one after it) is read before its item is
// written, and an item (12 bytes) never reaches the token after it (16).
// On an error the items after the failing one are zeroed.
bool ResolveInto(CCode* code, const SToken* tokens, int32_t count, SResolvedToken* items, SResolvedList* out)
{
    // Cleared first, so the error flag tested after each item reflects only this run.
    Code_Compile_ClearError();
    for (int32_t i = 0; i < count; i++) {
        const SToken token = tokens[i];
        // The last token is never a call, since it has no token after it.
        const bool call = i + 1 < count && tokens[i + 1].kind == TOKEN_OPEN;
        SResolvedToken item{};
        SValue value{};
        switch (token.kind) {
        case TOKEN_IDENTIFIER:
            if (call) Code_Phase2_ResolveCall(code, &token, &item);
            else Code_Phase2_ResolveName(code, &token, &item, &value);
            break;
        case TOKEN_NUMBER:
            Code_Phase2_ResolveNumber(code, &token, &item, &value);
            break;
        case TOKEN_STRING:
            Code_Phase2_ResolveString(code, &token, &item, &value);
            break;
        // Keywords and operators keep their token kind and position, with id 0.
        default:
            item.kind = token.kind;
            item.position = token.position;
            break;
        }
        // A constant gets its index only now, after its resolver has filled the value; any other
        // item's unused value is released.
        if (item.kind == RESOLVED_CONSTANT) item.id = AddConstant(out, &value);
        else CodeValue_Free(&value);
        items[i] = item;
        if (Code_Compile_ErrorFlag()) {
            // Zeroed items read as identifiers at position 0, so nothing stale from the token
            // bytes stays in the array.
            if (i + 1 < count) std::memset((void*)&items[i + 1], 0, (size_t)(count - i - 1) * sizeof(SResolvedToken));
            return false;
        }
    }
    return true;
}

} // namespace

// The token list is left untouched. With no tokens the items stay null and the result is true.
bool Code_Phase2_Resolve(CCode* code, const STokenList* tokens, SResolvedList* out)
{
    *out = SResolvedList{};
    out->count = tokens->count;
    if (tokens->count > 0)
        out->items = (SResolvedToken*)MemoryManager_Alloc((size_t)tokens->count * sizeof(SResolvedToken));
    return ResolveInto(code, tokens->tokens, tokens->count, out->items, out);
}

// Only the token array changes owner: the token texts stay with the token list, which must still
// be freed, and the items are freed through Code_Phase2_Free.
bool Code_Phase2_ResolveTaking(CCode* code, STokenList* tokens, SResolvedList* out)
{
    *out = SResolvedList{};
    out->count = tokens->count;
    out->items = (SResolvedToken*)(void*)tokens->tokens;
    tokens->tokens = nullptr;
    tokens->count = 0;
    tokens->capacity = 0;
    return ResolveInto(code, (const SToken*)(void*)out->items, out->count, out->items, out);
}

// Constants are released one by one before their array. The list ends zeroed, so a second call
// does nothing.
void Code_Phase2_Free(SResolvedList* list)
{
    for (int32_t i = 0; i < list->constantCount; i++) CodeValue_Free(&list->constants[i]);
    if (list->constants) MemoryManager_Free(list->constants);
    if (list->items) MemoryManager_Free(list->items);
    *list = SResolvedList{};
}
