// A compile host with small name tables of the test's own, so that the
// compiler's phases run without the engine's function, variable and
// constant tables. It records every compile error it is given.
#pragma once

#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase2.h"
#include "script/compiler/Code_Phase3.h"
#include "script/compiler/Code_Phase4.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Holds the tables and the first error of one compile. The static callbacks reach it through
// current, so only one host is active at a time, and constructing another one replaces it.
struct CompilerTestHost {
    std::string text;
    std::map<std::string, int32_t> functions;      // name -> function id
    std::map<int32_t, int32_t> argCounts;          // id -> count (-1 any); missing ids unknown
    std::map<std::string, double> realConstants;
    std::map<std::string, std::string> stringConstants;
    std::vector<std::string> builtinVariables;     // slot = index
    std::vector<std::string> userVariables;        // slot = 100000 + index
    // Maps a user name to its slot so that VariableId gives a repeated name its first slot;
    // userVariables keeps the reverse order for VariableName.
    std::map<std::string, int32_t> userSlots;

    // errorCount counts every report, while errorMessage and errorPosition keep only the first
    // report since the flag was last cleared.
    bool errorFlag = false;
    int errorCount = 0;
    std::string errorMessage;
    int32_t errorPosition = -1;

    // Set by the constructor and cleared by the destructor. Every static callback dereferences it,
    // so the callbacks must not run without a live host.
    static inline CompilerTestHost* current = nullptr;

    static const char* GetText(CCode*) { return current->text.c_str(); }
    static void ErrorCompile(CCode*, int32_t position, const char* message)
    {
        current->errorCount++;
        // Once the flag is set, later errors only add to errorCount; ClearError lets the next
        // error be recorded.
        if (current->errorFlag) return;
        current->errorFlag = true;
        current->errorMessage = message;
        current->errorPosition = position;
    }
    static void ClearError() { current->errorFlag = false; }
    static bool ErrorFlag() { return current->errorFlag; }
    static bool FunctionResolve(const char* name, int32_t* id)
    {
        auto it = current->functions.find(name);
        *id = it == current->functions.end() ? -1 : it->second;
        return it != current->functions.end();
    }
    static int32_t FunctionArgCount(int32_t id)
    {
        // Any id in the script range takes any number of arguments, whatever argCounts holds for
        // it.
        if (id >= FUNCTION_ID_SCRIPT && id < FUNCTION_ID_EXTENSION) return -1;
        auto it = current->argCounts.find(id);
        // Gives -100 for ids never added through AddFunction.
        return it == current->argCounts.end() ? -100 : it->second;
    }
    static bool ResolveName(const char* name, SValue* out)
    {
        // Real constants are tried before string constants, so a name defined as both resolves as
        // a real.
        auto r = current->realConstants.find(name);
        if (r != current->realConstants.end()) {
            SValue_SetReal(out, r->second);
            return true;
        }
        auto s = current->stringConstants.find(name);
        if (s != current->stringConstants.end()) {
            CodeValue_SetString(out, s->second.c_str(), (int32_t)s->second.size());
            return true;
        }
        // On a miss the out value is still set, to a real -1.
        SValue_SetReal(out, -1);
        return false;
    }
    static int32_t VariableId(const char* name)
    {
        // Built-in names are searched first and win over user names; a built-in's vector index is
        // its slot.
        for (size_t i = 0; i < current->builtinVariables.size(); i++)
            if (current->builtinVariables[i] == name) return (int32_t)i;
        auto it = current->userSlots.find(name);
        if (it != current->userSlots.end()) return it->second;
        // An unseen name is created on first use. For example, with two user names already
        // present, a third one gets VARIABLE_SLOT_USER + 2.
        current->userVariables.push_back(name);
        int32_t slot = VARIABLE_SLOT_USER + (int32_t)current->userVariables.size() - 1;
        current->userSlots[name] = slot;
        return slot;
    }

    std::vector<int32_t> declaredGlobals;
    std::vector<std::string> strings;
    static void DeclareGlobal(int32_t slot) { current->declaredGlobals.push_back(slot); }
    // Every call appends, so the same text passed twice gets two indexes.
    static int32_t StringIndex(const char* text)
    {
        current->strings.push_back(text);
        return (int32_t)current->strings.size() - 1;
    }

    // Aggregate initialisation is positional, so the callbacks must be listed in SCompileHost's
    // field order.
    SCompileHost host{GetText,          ErrorCompile, ClearError,    ErrorFlag,  FunctionResolve,
                      FunctionArgCount, ResolveName,  VariableId,    DeclareGlobal, StringIndex};

    CompilerTestHost()
    {
        current = this;
        // Installs this host's callbacks for every phase the tests run.
        Code_Compile_SetHost(&host);
        // A few built-ins with fixed counts and one that takes any number.
        AddFunction("show_debug_message", 0, 1);
        AddFunction("point_distance", 1, 4);
        AddFunction("max", 2, -1);
        AddFunction("random", 3, 1);
        AddFunction("instance_create", 4, 3);
        AddFunction("f2", 5, 2);
        AddFunction("scr_move", FUNCTION_ID_SCRIPT + 0, -1);
        AddFunction("script_execute", FUNCTION_ID_SCRIPT_EXECUTE, -1);
        realConstants["obj_player"] = 0;
        realConstants["spr_hero"] = 3;
        realConstants["c_red"] = 255;
        // Names such as self, other and global are plain real constants here, resolved like any
        // other constant.
        realConstants["self"] = -1;
        realConstants["other"] = -2;
        realConstants["global"] = -5;
        stringConstants["greeting"] = "hello";
        // Slots 0 to 3, in this order.
        builtinVariables = {"x", "y", "speed", "image_index"};
    }
    ~CompilerTestHost()
    {
        // Clears the compiler's host pointer so that no later compile calls into the destroyed
        // object.
        Code_Compile_SetHost(nullptr);
        current = nullptr;
    }
    void AddFunction(const char* name, int32_t id, int32_t argc)
    {
        // Adding a name again overwrites its id, and reusing an id overwrites its count.
        functions[name] = id;
        argCounts[id] = argc;
    }

    std::string FunctionName(int32_t id) const
    {
        // Searches the names in map order and returns the first one with this id; an id with no
        // name prints as f#id.
        for (auto& [name, fid] : functions)
            if (fid == id) return name;
        return "f#" + std::to_string(id);
    }
    std::string VariableName(int32_t slot) const
    {
        // Slots below the built-in count name built-ins, slots from VARIABLE_SLOT_USER name user
        // variables, and any other slot prints as v#slot.
        if (slot >= 0 && slot < (int32_t)builtinVariables.size()) return builtinVariables[slot];
        int32_t u = slot - VARIABLE_SLOT_USER;
        if (u >= 0 && u < (int32_t)userVariables.size()) return userVariables[u];
        return "v#" + std::to_string(slot);
    }
};

// Runs the three phases on a text: tokens, resolved items and the tree are
// kept for inspection and freed by the destructor.
struct ParsedCode {
    STokenList tokens{};
    SResolvedList items{};
    SParseNode root{};
    bool tokenized = false;
    bool resolved = false;
    bool parsed = false;

    bool folded = false;

    // Stops at the first phase that fails, leaving the later flags false; phase 4 runs only when
    // fold is set and the parse succeeded.
    ParsedCode(CompilerTestHost& host, const std::string& text, bool expression = false, bool fold = false)
    {
        // Phase 1 reads the text through GetText, so the text must be set before tokenizing.
        host.text = text;
        tokenized = Code_Phase1_Tokenize(nullptr, &tokens);
        if (!tokenized) return;
        resolved = Code_Phase2_Resolve(nullptr, &tokens, &items);
        if (!resolved) return;
        parsed = expression ? Code_Phase3_ParseExpression(nullptr, &items, &root)
                            : Code_Phase3_ParseProgram(nullptr, &items, &root);
        if (parsed && fold) folded = Code_Phase4_Fold(nullptr, &root);
    }
    // Frees in the reverse order of building. Each free runs even when its phase failed or never
    // ran, so it gets the zero-initialised members.
    ~ParsedCode()
    {
        Code_FreeTree(&root, false);
        Code_Phase2_Free(&items);
        Code_Phase1_FreeTokens(&tokens);
    }
    // Folding is not part of ok(); check folded separately.
    bool ok() const { return tokenized && resolved && parsed; }
};

// Maps the operator ids stored in assignment, unary and binary nodes to their source spelling for
// TreeText; any other id gives "?".
inline const char* OperatorText(int32_t kind)
{
    switch (kind) {
    case 101: return "=";   case 102: return "+=";  case 103: return "-=";  case 104: return "*=";
    case 105: return "/=";  case 114: return "|=";  case 115: return "&=";  case 116: return "^=";
    case 201: return "and"; case 202: return "or";  case 203: return "not"; case 204: return "<";
    case 205: return "<=";  case 206: return "==";  case 207: return "!=";  case 208: return ">=";
    case 209: return ">";   case 210: return "+";   case 211: return "-";   case 212: return "*";
    case 213: return "/";   case 214: return "div"; case 215: return "mod"; case 216: return "xor";
    case 217: return "|";   case 218: return "&";   case 219: return "^";   case 220: return "~";
    case 221: return "<<";  case 222: return ">>";
    default: return "?";
    }
}

// A compact text form of a tree, for comparing shapes in tables.
inline std::string TreeText(const CompilerTestHost& host, const SParseNode& n)
{
    // child renders one child, and all joins the children from a given index onward with a
    // separator.
    auto child = [&](int i) { return TreeText(host, n.children[i]); };
    auto all = [&](int from, const char* sep) {
        std::string s;
        for (int i = from; i < n.childCount; i++) {
            if (i > from) s += sep;
            s += child(i);
        }
        return s;
    };
    switch (n.kind) {
    case NODE_EMPTYPROGRAM: return "<empty>";
    case NODE_EMPTY: return ";";
    case NODE_CONSTANT: {
        // Strings print quoted, with a null string shown as ''. Reals print with %.17g so that
        // they round-trip exactly; for example, 0.1 prints as 0.10000000000000001.
        if (SValue_IsString(&n.value)) return std::string("'") + (n.value.str ? n.value.str : "") + "'";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", n.value.val);
        return buf;
    }
    case NODE_CALL: return host.FunctionName(n.id) + "(" + all(0, ",") + ")";
    case NODE_VARIABLE: {
        std::string s;
        const SParseNode& inst = n.children[0];
        // An instance child that is the real constant -6 is left out, giving a bare name; any
        // other instance prints as (instance).name.
        bool self = inst.kind == NODE_CONSTANT && SValue_IsReal(&inst.value) && inst.value.val == -6.0;
        if (!self) s = "(" + child(0) + ").";
        s += host.VariableName(n.id);
        // Children after the instance are array indexes, printed in brackets and separated by
        // commas.
        if (n.childCount > 1) s += "[" + all(1, ",") + "]";
        return s;
    }
    // A variable whose instance is fixed in the node prints as name@instance.
    case NODE_VARIABLE_CONST: return host.VariableName(n.id) + "@" + std::to_string(n.instance);
    case NODE_CASE_CONST: return "(case= " + all(0, " ") + ")";
    case NODE_IF: return "(if " + all(0, " ") + ")";
    case NODE_WHILE: return "(while " + all(0, " ") + ")";
    case NODE_DO: return "(do " + all(0, " ") + ")";
    case NODE_FOR: return "(for " + all(0, " ") + ")";
    case NODE_REPEAT: return "(repeat " + all(0, " ") + ")";
    case NODE_EXIT: return "exit";
    case NODE_BREAK: return "break";
    case NODE_CONTINUE: return "continue";
    case NODE_WITH: return "(with " + all(0, " ") + ")";
    case NODE_RETURN: return "(return " + all(0, " ") + ")";
    case NODE_SWITCH: return "(switch " + all(0, " ") + ")";
    case NODE_CASE: return "(case " + all(0, " ") + ")";
    case NODE_DEFAULT: return "default";
    case NODE_VAR:
    case NODE_GLOBALVAR: {
        std::string s = n.kind == NODE_VAR ? "(var" : "(globalvar";
        // Each child of a declaration is a variable node, and only its id is printed.
        for (int i = 0; i < n.childCount; i++) s += " " + host.VariableName(n.children[i].id);
        return s + ")";
    }
    // Assignments keep their operator in id, as unary and binary nodes do.
    case NODE_ASSIGN: return std::string("(") + OperatorText(n.id) + " " + all(0, " ") + ")";
    case NODE_BLOCK: return "{" + all(0, "; ") + "}";
    case NODE_UNARY: return std::string("(") + OperatorText(n.id) + " " + child(0) + ")";
    case NODE_BINARY: return std::string("(") + OperatorText(n.id) + " " + child(0) + " " + child(1) + ")";
    default: return "<kind " + std::to_string(n.kind) + ">";
    }
}
