// The prerequisite lines of a script: which kinds it may declare, how the setup finds them
// behind the fields, and what refuses a project.
#include <gtest/gtest.h>

#include "script/NamedLines.h"
#include "script/Prerequisites.h"
#include "script/ProjectRules.h"
#include "script/ProjectScript.h"

namespace kolvane {
namespace {

ProjectScript WithNamedLines(std::vector<std::string> lines) {
    ProjectScript script;
    script.project = "Demo";
    script.files = {"C:\\a.txt", "C:\\b.txt"};
    script.namedLines = std::move(lines);
    return script;
}

TEST(PrerequisiteLines, EachKnownKindIsDeclaredOnceWithAFile) {
    const struct {
        std::vector<std::string> lines;
        std::string refusal;  // empty when accepted
    } cases[] = {
        {{"Requires.vcruntime-x64=C:\\redist\\vc_redist.x64.exe"}, ""},
        {{"Requires.vcruntime-x86=x86.exe", "Languages=en", "Requires.vcruntime-arm64=a.exe"}, ""},
        {{"Requires.vcruntime-x65=x.exe"},
         "the line \"Requires.vcruntime-x65=x.exe\" names no prerequisite this program knows: "
         "\"vcruntime-x65\" (it knows vcruntime-x64, vcruntime-x86, vcruntime-arm64)"},
        // Kinds are named exactly, as section names are made of them.
        {{"Requires.VCRUNTIME-X64=x.exe"}, "names no prerequisite this program knows"},
        {{"Requires.=x.exe"}, "names no prerequisite this program knows: \"\""},
        {{"Requires.vcruntime-x64="}, "the line \"Requires.vcruntime-x64=\" names no file"},
        {{"Requires.vcruntime-x64=a.exe", "Requires.vcruntime-x64=b.exe"},
         "the line \"Requires.vcruntime-x64=b.exe\" declares \"vcruntime-x64\" a second time"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refusal = ProjectRefusal(WithNamedLines(c.lines));
        if (c.refusal.empty())
            EXPECT_EQ(refusal, std::nullopt) << c.lines.front();
        else
            EXPECT_NE(refusal.value_or("(accepted)").find(c.refusal), std::string::npos)
                << refusal.value_or("(accepted)");
    }
}

TEST(PrerequisiteLines, TheSetupFindsThemBehindTheFieldsAndNeverAmongTheFiles) {
    ProjectScript script = WithNamedLines({"Requires.vcruntime-x64=C:\\r\\vc.exe", "Languages=de"});
    // A file line that looks like a declaration is a file all the same.
    script.files = {"Requires.vcruntime-x86=C:\\x.exe"};
    const std::vector<std::string> lines = ScriptLines(WriteProjectScript(script));
    EXPECT_EQ(NamedLinesOf(lines), script.namedLines);
    const std::vector<DeclaredPrerequisite> declared = DeclaredPrerequisites(NamedLinesOf(lines));
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].kind, FindPrerequisiteKind("vcruntime-x64"));
    EXPECT_EQ(declared[0].path, "C:\\r\\vc.exe");

    // A script without them, or with a count that is no number, has none.
    script.namedLines.clear();
    EXPECT_TRUE(NamedLinesOf(ScriptLines(WriteProjectScript(script))).empty());
    std::vector<std::string> damaged = lines;
    damaged[kLinesBeforeFiles - 1] = "CountFiles=x";
    EXPECT_TRUE(NamedLinesOf(damaged).empty());
    damaged[kLinesBeforeFiles - 1] = "CountFiles=900";
    EXPECT_TRUE(NamedLinesOf(damaged).empty());
}

}  // namespace
}  // namespace kolvane
