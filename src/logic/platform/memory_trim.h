#pragma once

// Gives memory the program has freed back to the system, so that a program that has
// let go of its window also looks small from outside (the resident size a task
// manager shows). Worth calling after freeing much at once, not often.
namespace MemoryTrim {
void returnFreedMemory();
}
