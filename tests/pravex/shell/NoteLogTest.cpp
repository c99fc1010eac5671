/*
 * Checks CNoteLog as a list of unique notes, oldest at index 0 and newest last, by running
 * scripted steps and then overfilling it.
 */
#include "pravex/shell/CNoteLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Notes(const CNoteLog& log)
{
    std::vector<int> notes;
    for (int i = 0; i < log.GetCount(); ++i)
        notes.push_back(log.GetEntry(i).note);
    return notes;
}

TEST(CNoteLog, KeepsOneEntryPerNoteOldestFirst)
{
    CNoteLog log;
    struct Step {
        char op;  // 'a' add, 'r' remove, 'u' release (held false), 'x' remove released
        int note;
        std::vector<int> after;
    };
    // Adding 60 again moves it to the end, giving 64, 67, 60, and removing the absent 50 changes
    // nothing. A release only marks an entry, so 67 and 70 stay listed until 'x' drops both.
    const Step steps[] = {
        {'a', 60, {60}},         {'a', 64, {60, 64}},     {'a', 67, {60, 64, 67}},
        {'a', 60, {64, 67, 60}}, {'r', 64, {67, 60}},     {'r', 50, {67, 60}},
        {'a', 70, {67, 60, 70}}, {'u', 67, {67, 60, 70}}, {'u', 70, {67, 60, 70}},
        {'x', 0, {60}},
    };
    for (const Step& s : steps) {
        if (s.op == 'a')
            log.AddNote(s.note, 100);
        else if (s.op == 'r')
            log.RemoveNote(s.note);
        else if (s.op == 'u')
            log.SetHeld(s.note, false);
        else
            log.RemoveReleased();
        EXPECT_EQ(Notes(log), s.after) << s.op << " " << s.note;
    }
    CNoteLog::Entry last;
    log.GetLast(&last);
    EXPECT_EQ(last.note, 60);
    EXPECT_TRUE(last.held);
    EXPECT_FALSE(log.RemoveNote(61));
    EXPECT_TRUE(log.RemoveNote(60));
    EXPECT_EQ(log.GetCount(), 0);
}

TEST(CNoteLog, ASixtyFifthNoteDropsTheOldest)
{
    CNoteLog log;
    // Notes 0 to 64 get velocity n + 1. The 65th add pushes out note 0, which leaves 1 to 64, the
    // last with velocity 65.
    for (int n = 0; n < 65; ++n)
        log.AddNote(n, n + 1);
    EXPECT_EQ(log.GetCount(), CNoteLog::kCapacity);
    EXPECT_EQ(log.GetEntry(0).note, 1);
    CNoteLog::Entry last;
    log.GetLast(&last);
    EXPECT_EQ(last.note, 64);
    EXPECT_EQ(last.velocity, 65);
    log.Reset();
    EXPECT_EQ(log.GetCount(), 0);
}

}  // namespace
