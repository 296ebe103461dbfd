#pragma once

// Gives memory back to the system, so that a program that has let go of its window
// also looks small from outside (the resident size a task manager shows).
namespace MemoryTrim {

// The heap's free pages: worth calling after freeing much at once, not often.
void returnFreedMemory();

// The resident pages of files the program maps (its libraries, chief among them the
// graphics stack a window brought in): read back from disk when touched again, which
// makes the next window slower to build. For a program that stays out of sight a while.
void trimWorkingSet();

} // namespace MemoryTrim
