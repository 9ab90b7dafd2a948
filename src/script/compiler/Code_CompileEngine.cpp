#include "script/compiler/Code_CompileEngine.h"

#include "base/MemoryManager.h"
#include "script/VMBuffer.h"
#include "script/compiler/Code_CodeGen.h"
#include "script/compiler/Code_CompileStream.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase2.h"
#include "script/compiler/Code_Phase3.h"
#include "script/compiler/Code_Phase4.h"
#include "script/Code_Record.h"

bool Code_Compile_Code(CCode* code)
{
    STokenList tokens{};
    SResolvedList items{};
    bool expression = code->m_Kind == CODE_EXPRESSION;
    // Each phase's input goes as soon as the next phase has read it, so that
    // at most two of the token list, the resolved items and the tree are
    // alive at once (the tokens and their texts are the largest of them).
    bool ok = Code_Phase1_Tokenize(code, &tokens) && Code_Phase2_ResolveTaking(code, &tokens, &items);
    Code_Phase1_FreeTokens(&tokens);
    if (!expression && g_UseByteCode) {
        // A program run as byte code keeps no tree: each statement becomes
        // byte code as soon as it is read and is freed.
        if (code->m_pRoot) Code_FreeTree(code->m_pRoot, true);
        code->m_pRoot = nullptr;
        SParseNode root{};
        CCodeGen gen;
        gen.Init();
        gen.CreateBuffers(16, 16);
        ok = ok && Code_Compile_ProgramStreamed(code, &items, &root, &gen);
        Code_Phase2_Free(&items);
        Code_FreeTree(&root, false);
        if (!ok) return false;
        code->m_Compiled = 1;
        code->m_pLineSource = code->GetText();
        VMBuffer* byteCode = nullptr;
        VMBuffer* debugTable = nullptr;
        gen.TakeByteCode(&byteCode, &debugTable);
        gen.FreeTypeStack();
        code->SetByteCode(byteCode, debugTable);
        return true;
    }
    if (!code->m_pRoot) code->m_pRoot = (SParseNode*)MemoryManager_Alloc(sizeof(SParseNode));
    else Code_FreeTree(code->m_pRoot, false);
    SParseNode* root = code->m_pRoot;
    ok = ok && (expression ? Code_Phase3_ParseExpression(code, &items, root)
                           : Code_Phase3_ParseProgram(code, &items, root));
    Code_Phase2_Free(&items);
    ok = ok && Code_Phase4_Fold(code, root);
    if (!ok) {
        Code_FreeTree(root, true);
        code->m_pRoot = nullptr;
        return false;
    }
    if (expression && root->kind == NODE_CONSTANT) {
        code->m_Kind = CODE_CONSTANT;
        SValue_Free(&code->m_Constant);
        code->m_Constant = root->value;
        root->value = SValue_Real(0.0);
    }
    code->m_Compiled = 1;
    if (code->m_Kind == CODE_CONSTANT || !g_UseByteCode) return true;
    code->m_pLineSource = code->GetText();
    CCodeGen gen;
    gen.Init();
    gen.CreateBuffers(16, 16);
    if (expression) gen.ExpressionCode(root);
    else gen.Program(root);
    VMBuffer* byteCode = nullptr;
    VMBuffer* debugTable = nullptr;
    gen.TakeByteCode(&byteCode, &debugTable);
    gen.FreeTypeStack();
    code->SetByteCode(byteCode, debugTable);
    return true;
}
