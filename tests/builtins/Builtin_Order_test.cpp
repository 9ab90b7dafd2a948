// The ordered list of built-in functions and the bindings of the subject
// files: start-up registers exactly the list, in its order, each name with
// the handler of its one binding.
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "common/CaptureConsole.h"
#include "common/KeepGlobal.h"
#include "common/TestPaths.h"
#include "script/Code_Function.h"
#include "script/ExtDLL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of a reference file. hasArgc says whether a second field read as an integer; argc is
// meaningful only when it is set.
struct SNamed {
    std::string name;
    bool hasArgc;
    int32_t argc;
};

// The lines "name [argc]" of a file under tests/builtins/; a blank line ends
// a run, '#' starts a comment line.
std::vector<std::vector<SNamed>> ReadRuns(const char* file)
{
    // The path starts from the source folder, so the file is found whatever the working folder is.
    // EXPECT is used because gtest's ASSERT only works in functions returning void; a missing file
    // gives no runs, which the callers' size checks catch.
    std::ifstream in(fwtest::SourceDir() + "/tests/builtins/" + file);
    EXPECT_TRUE(in.good()) << file;
    // Collection starts with one empty run. A blank line opens a new run only if the current one
    // has entries, so "a", "", "", "b 2" gives the runs {a} and {b 2}, with no empty run between
    // them.
    std::vector<std::vector<SNamed>> runs(1);
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the first column marks a comment line.
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        SNamed n{};
        fields >> n.name;
        // Reading fails when the line holds only a name or the second field is not a number. "foo
        // 3" gives hasArgc true and argc 3; "foo" gives false.
        n.hasArgc = static_cast<bool>(fields >> n.argc);
        runs.back().push_back(n);
    }
    // A trailing blank line or an empty file leaves an empty last run, which is dropped; an empty
    // file therefore gives no runs.
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// What is wrong with an ordered list and a set of binding tables: a name
// listed twice, a name bound twice, a listed name without a binding, a
// binding of a name the list lacks, a binding whose argument count differs
// from the list's, a binding without a handler. Empty when they fit.
std::vector<std::string> BindingProblems(const SBuiltinOrderRow* order, size_t orderCount,
                                         const SBuiltinBindings* const* tables, size_t tableCount)
{
    std::vector<std::string> problems;
    // Maps each name to its argument count. When a name is listed twice, the first entry and its
    // count are kept, and the duplicate is only reported.
    std::map<std::string, int32_t> listed;
    for (size_t i = 0; i < orderCount; ++i)
        if (!listed.emplace(order[i].name, order[i].argc).second) problems.push_back("listed twice: " + std::string(order[i].name));
    // Counts bindings per name across all tables, so the same name in two tables counts as bound
    // twice. The message fires exactly at the second binding, so a third adds nothing.
    std::map<std::string, int> bound;
    for (size_t t = 0; t < tableCount; ++t) {
        for (size_t i = 0; i < tables[t]->count; ++i) {
            const SBuiltinBinding& b = tables[t]->rows[i];
            if (++bound[b.name] == 2) problems.push_back("bound twice: " + std::string(b.name));
            if (!b.handler) problems.push_back("no handler: " + std::string(b.name));
            auto it = listed.find(b.name);
            if (it == listed.end())
                problems.push_back("bound but not listed: " + std::string(b.name));
            else if (it->second != b.argc)
                problems.push_back("argument count: " + std::string(b.name));
        }
    }
    // listed is a std::map, so these messages come after all table messages and sorted by name.
    // The cases below compare whole vectors, so this order matters.
    for (const auto& [name, argc] : listed)
        if (!bound.count(name)) problems.push_back("listed but not bound: " + name);
    return problems;
}

// Do-nothing handlers with the built-in signature; the check only tests handlers against null, so
// their bodies never run.
void F_One(SValue*, CInstance*, CInstance*, int32_t, SValue*) {}
void F_Two(SValue*, CInstance*, CInstance*, int32_t, SValue*) {}

// SetUp sends console output into m_Log, and TearDown frees the registered code functions so each
// start-up registration begins empty.
class BuiltinOrderTest : public testing::Test {
protected:
    void TearDown() override { Code_Function_FreeAll(); }
    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
    KeepGlobal<bool> m_KeepExternal{g_ExternalCallsDisabled};
    void SetUp() override { m_Consoles.To(&m_Log); }
};

// The count is checked with ASSERT so indexing records up to count stays in range. Record i must
// match order row i in name and count, and match the one binding of that name in handler and
// flags.
TEST_F(BuiltinOrderTest, StartUpRegistersTheListInItsOrderWithEachBinding)
{
    // Enabled, so the group that start-up leaves out when the switch is on (see the last test) is
    // registered too.
    g_ExternalCallsDisabled = false;
    Builtins_RegisterAll();
    size_t count = 0;
    const SBuiltinOrderRow* order = Builtins_Order(&count);
    ASSERT_EQ((size_t)g_BuiltinFunctions.count, count);
    for (size_t i = 0; i < count; ++i) {
        const SBuiltinFunction& r = g_BuiltinFunctions.records[i];
        SCOPED_TRACE("id " + std::to_string(i));
        EXPECT_STREQ(r.name, order[i].name);
        EXPECT_EQ(r.argc, order[i].argc);
        const SBuiltinBinding* b = Builtins_FindBinding(order[i].name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(r.handler, b->handler);
        EXPECT_EQ(r.flags, b->flags);
    }
}

// The reference file must be a single run with no blank lines, because line i gives the name and
// count of id i.
TEST_F(BuiltinOrderTest, StartUpGivesEveryIdItsEarlierNameAndCount)
{
    g_ExternalCallsDisabled = false;
    Builtins_RegisterAll();
    std::vector<std::vector<SNamed>> runs = ReadRuns("Builtin_Order_reference.txt");
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<SNamed>& reference = runs[0];
    ASSERT_EQ((size_t)g_BuiltinFunctions.count, reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(g_BuiltinFunctions.records[i].name, reference[i].name) << "id " << i;
        EXPECT_EQ(g_BuiltinFunctions.records[i].argc, reference[i].argc) << "id " << i;
    }
}

TEST_F(BuiltinOrderTest, EveryListedNameHasOneBindingAndEveryBindingIsListed)
{
    size_t orderCount = 0, tableCount = 0;
    const SBuiltinOrderRow* order = Builtins_Order(&orderCount);
    const SBuiltinBindings* const* tables = Builtins_BindingTables(&tableCount);
    std::vector<std::string> problems = BindingProblems(order, orderCount, tables, tableCount);
    std::string all;
    // Joins the problems one per line, so a failure shows every mismatch at once.
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

// Checks the checker on a three-name list. "all fit" shows that bindings need not follow the
// list's order, and the duplicate "beta" with two different handlers yields one message. Listing a
// name twice needs its own list, which is why it comes after the loop.
TEST_F(BuiltinOrderTest, TheBindingCheckFindsEachKindOfFault)
{
    const SBuiltinOrderRow order[] = {
        {"alpha", 1, EBuiltinGroup::Math}, {"beta", 2, EBuiltinGroup::Math}, {"gamma", 0, EBuiltinGroup::Math}};
    struct SCase {
        const char* what;
        std::vector<SBuiltinBinding> rows;
        std::vector<std::string> expected;
    } cases[] = {
        {"all fit", {{"gamma", F_One, 0}, {"alpha", F_One, 1}, {"beta", F_Two, 2}}, {}},
        {"bound twice",
         {{"alpha", F_One, 1}, {"beta", F_Two, 2}, {"gamma", F_One, 0}, {"beta", F_One, 2}},
         {"bound twice: beta"}},
        {"missing", {{"alpha", F_One, 1}, {"gamma", F_One, 0}}, {"listed but not bound: beta"}},
        {"not listed",
         {{"alpha", F_One, 1}, {"beta", F_Two, 2}, {"gamma", F_One, 0}, {"delta", F_One, 0}},
         {"bound but not listed: delta"}},
        {"count", {{"alpha", F_One, 3}, {"beta", F_Two, 2}, {"gamma", F_One, 0}}, {"argument count: alpha"}},
        {"no handler", {{"alpha", nullptr, 1}, {"beta", F_Two, 2}, {"gamma", F_One, 0}}, {"no handler: alpha"}},
    };
    for (const SCase& c : cases) {
        SBuiltinBindings table = {c.rows.data(), c.rows.size()};
        const SBuiltinBindings* tables[] = {&table};
        EXPECT_EQ(BindingProblems(order, 3, tables, 1), c.expected) << c.what;
    }
    const SBuiltinOrderRow twice[] = {{"alpha", 1, EBuiltinGroup::Math}, {"alpha", 1, EBuiltinGroup::Math}};
    const SBuiltinBinding one[] = {{"alpha", F_One, 1}};
    SBuiltinBindings table = {one, 1};
    const SBuiltinBindings* tables[] = {&table};
    EXPECT_EQ(BindingProblems(twice, 2, tables, 1), std::vector<std::string>{"listed twice: alpha"});
}

// Each run's names must sit at strictly rising positions in the list, not necessarily next to each
// other. A count is compared only when the run gives one: "a", "b 2", "c" at positions 5, 9 and
// 12, with b's count 2, passes.
TEST_F(BuiltinOrderTest, KnownRunsOfNamesKeepTheirOrderAndCounts)
{
    size_t count = 0;
    const SBuiltinOrderRow* order = Builtins_Order(&count);
    std::map<std::string, size_t> at;
    // emplace keeps a name's first position if it is listed twice.
    for (size_t i = 0; i < count; ++i) at.emplace(order[i].name, i);
    std::vector<std::vector<SNamed>> runs = ReadRuns("Builtin_Order_runs.txt");
    ASSERT_GE(runs.size(), 10u);
    for (const std::vector<SNamed>& run : runs) {
        // front() is safe here because ReadRuns never returns an empty run.
        SCOPED_TRACE("run from " + run.front().name);
        size_t last = 0;
        bool first = true;
        for (const SNamed& n : run) {
            auto it = at.find(n.name);
            // A name missing from the list is reported and skipped without updating last, so the
            // next name is compared with the last one that was found.
            if (it == at.end()) {
                ADD_FAILURE() << n.name << " is not in the list";
                continue;
            }
            if (!first) {
                EXPECT_GT(it->second, last) << n.name << " comes too early";
            }
            first = false;
            last = it->second;
            if (n.hasArgc) {
                EXPECT_EQ(order[it->second].argc, n.argc) << n.name;
            }
        }
    }
}

// With the switch on, only this group is registered. external_call is absent, and
// event_perform_object and window_handle are expected at ids 3 and 4.
TEST_F(BuiltinOrderTest, DisabledExternalCallsLeaveTheirGroupOut)
{
    g_ExternalCallsDisabled = true;
    InitMiscFunctions();
    EXPECT_EQ(Code_Function_Find("external_call"), -1);
    EXPECT_EQ(Code_Function_Find("event_perform_object"), 3);
    EXPECT_EQ(Code_Function_Find("window_handle"), 4);
}

} // namespace
