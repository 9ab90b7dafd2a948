#include "script/compiler/Code_Phase2.h"

#include "base/MemoryManager.h"

#include <cstring>
#include <string>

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
            scale = scale / 10.0;
            v = (c - 48.0) * scale + v;
        } else {
            v = v * 10.0 + c - 48.0;
        }
    }
    return v;
}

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

void Code_Phase2_ResolveName(CCode* code, const SToken* token, SResolvedToken* item)
{
    item->position = token->position;
    SValue value{};
    if (Code_Compile_GetHost()->ResolveName(token->text, &value)) {
        item->kind = RESOLVED_CONSTANT;
        SValue_Assign(&item->value, &value);
        CodeValue_Free(&value);
        return;
    }
    CodeValue_Free(&value);
    item->kind = RESOLVED_VARIABLE;
    item->id = Code_Compile_GetHost()->VariableId(token->text);
}

void Code_Phase2_ResolveNumber(CCode* code, const SToken* token, SResolvedToken* item)
{
    item->kind = RESOLVED_CONSTANT;
    item->position = token->position;
    SValue_SetReal(&item->value, Code_Phase2_NumberValue(token->text));
}

void Code_Phase2_ResolveString(CCode* code, const SToken* token, SResolvedToken* item)
{
    item->kind = RESOLVED_CONSTANT;
    item->position = token->position;
    const char* text = token->text ? token->text : "";
    CodeValue_SetString(&item->value, text, (int32_t)std::strlen(text));
}

bool Code_Phase2_Resolve(CCode* code, const STokenList* tokens, SResolvedList* out)
{
    Code_Compile_ClearError();
    out->count = tokens->count;
    out->items = nullptr;
    if (tokens->count > 0)
        out->items = (SResolvedToken*)MemoryManager_Alloc((size_t)tokens->count * sizeof(SResolvedToken));

    for (int32_t i = 0; i < tokens->count; i++) {
        const SToken* token = &tokens->tokens[i];
        SResolvedToken* item = &out->items[i];
        switch (token->kind) {
        case TOKEN_IDENTIFIER:
            if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOKEN_OPEN)
                Code_Phase2_ResolveCall(code, token, item);
            else
                Code_Phase2_ResolveName(code, token, item);
            break;
        case TOKEN_NUMBER:
            Code_Phase2_ResolveNumber(code, token, item);
            break;
        case TOKEN_STRING:
            Code_Phase2_ResolveString(code, token, item);
            break;
        default:
            item->kind = token->kind;
            item->position = token->position;
            break;
        }
        if (Code_Compile_ErrorFlag()) return false;
    }
    return true;
}

void Code_Phase2_Free(SResolvedList* list)
{
    for (int32_t i = 0; i < list->count; i++) CodeValue_Free(&list->items[i].value);
    if (list->items) MemoryManager_Free(list->items);
    list->items = nullptr;
    list->count = 0;
}
