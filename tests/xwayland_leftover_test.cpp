// The movement Xwayland hands on with the pointer's entry into a window,
// told from the mouse's movements, on event sequences as Xwayland sends
// them (times in the server's milliseconds, serials as the events carry
// them). The whole program meets it on the nested desktop
// (desktops_e2e_test); here, what the nested desktop does not produce at
// will.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/xwayland_leftover.h"

namespace {

struct Step {
    bool raw;  // a raw motion, else a pointer event that moved the pointer
    uint32_t time;
    uint64_t serial;
    bool leftover = false;  // what a raw motion is judged
};
Step Placed(uint32_t time, uint64_t serial) { return {false, time, serial}; }
Step Raw(uint32_t time, uint64_t serial, bool leftover = false) { return {true, time, serial, leftover}; }

TEST(XwaylandLeftoverTest, OnlyWhatComesInWithTheEntryIsLeftOver) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } const cases[] = {
        {"the mouse moved: each raw motion before its pointer event, at one instant",
         {Raw(500, 10), Placed(500, 10), Raw(508, 11), Placed(508, 11), Raw(508, 11), Placed(508, 11)}},
        {"the pointer came in with a movement left over, then the mouse moved",
         {Placed(1000, 300), Raw(1000, 300, true), Raw(1000, 300), Placed(1000, 300), Raw(1150, 346),
          Placed(1150, 346)}},
        {"the pointer came in with nothing left over, and the mouse moved later",
         {Placed(1000, 331), Raw(1154, 346), Placed(1154, 346)}},
        {"only the first movement after an entry: the mouse moved in the same batch",
         {Placed(1000, 300), Raw(1000, 300, true), Placed(1000, 300), Raw(1000, 300), Placed(1000, 300)}},
        {"handed on together with the entry on a busy machine, a moment apart",
         {Placed(1000, 300), Raw(1000 + TXwaylandLeftover::kSameBatchMillis, 300, true)}},
        {"the program had sent nothing, but the movement came much later",
         {Placed(1000, 300), Raw(1001 + TXwaylandLeftover::kSameBatchMillis, 300)}},
        {"the program had sent requests in between", {Placed(1000, 300), Raw(1000, 301)}},
        {"across the wrap of the server's time", {Placed(0xFFFFFFF0u, 7), Raw(0x10, 7, true)}},
        {"a pointer event of the instant and serial of the last movement is that movement's own",
         {Raw(1000, 300), Placed(1000, 300), Raw(1000, 300)}},
        {"an entry after movements", {Raw(900, 290), Placed(900, 290), Placed(1000, 300), Raw(1000, 300, true)}},
    };
    for (const Case& c : cases) {
        TXwaylandLeftover judge;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.raw)
                EXPECT_EQ(judge.RawMotion(step.time, step.serial), step.leftover) << c.what << ", step " << i;
            else
                judge.PointerMoved(step.time, step.serial);
        }
    }
}

}  // namespace
