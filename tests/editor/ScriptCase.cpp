/*
 * Plays one table row end to end: opens the case's book in a harness, runs its edit script, then
 * checks the transcript, the book (unchanged XML or the described result), that every scripted
 * answer was used, and the invariants.
 */
#include "tests/editor/ScriptCase.h"

#include "editor/EditScript.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

namespace editortest {

void RunScriptCase(const ScriptCase& c) {
    SCOPED_TRACE(c.name);
    EditorHarness harness(c.entry ? c.entry : LongFormEntry());
    harness.Open(c.book);
    const std::string before = harness.Xml();
    editor::EditScript script(harness.Engine(), harness.Ui());
    std::string error;
    ASSERT_TRUE(script.Run(c.script, error)) << error;
    EXPECT_EQ(harness.Ui().Transcript(), c.transcript);
    if (c.after.empty()) {
        EXPECT_EQ(harness.Xml(), before) << "a refusal changed the book";
    } else {
        EXPECT_EQ(harness.Describe(), c.after);
    }
    EXPECT_FALSE(harness.Ui().HasUnusedAnswers());
    EXPECT_EQ(CheckInvariants(harness.Engine()), "");
}

} // namespace editortest
