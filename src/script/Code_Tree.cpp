// Releasing a syntax tree and the values of its nodes.
#include "script/Code_Tree.h"

#include "base/MemoryManager.h"

#include <utility>
#include <vector>

void CodeValue_Free(SValue* v)
{
    SValue_Free(v);
    SValue_SetReal(v, 0.0);
}

namespace {

// Frees the child arrays below `node` and releases their values, walking
// with an explicit stack so that any height of tree is freed safely. The
// stack keeps its room from one call to the next (a long script frees a
// tree per statement), unless a call made it large; the values of nodes
// whose array is freed are only released, not reset.
void FreeChildren(SParseNode* node)
{
    if (!node->children) {
        node->childCount = 0;
        node->childCapacity = 0;
        return;
    }
    static std::vector<std::pair<SParseNode*, int32_t>> arrays;
    constexpr size_t KEPT_ROOM = 1024;
    arrays.clear();
    arrays.emplace_back(node->children, node->childCount);
    node->children = nullptr;
    node->childCount = 0;
    node->childCapacity = 0;
    while (!arrays.empty()) {
        auto [array, count] = arrays.back();
        arrays.pop_back();
        for (int32_t i = 0; i < count; i++) {
            SValue_Free(&array[i].value);
            if (array[i].children) arrays.emplace_back(array[i].children, array[i].childCount);
        }
        MemoryManager_Free(array);
    }
    if (arrays.capacity() > KEPT_ROOM) std::vector<std::pair<SParseNode*, int32_t>>().swap(arrays);
}

} // namespace

void Code_FreeTree(SParseNode* root, bool freeRoot)
{
    if (!root) return;
    FreeChildren(root);
    CodeValue_Free(&root->value);
    if (freeRoot) MemoryManager_Free(root);
}
