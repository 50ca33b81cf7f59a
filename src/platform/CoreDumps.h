#pragma once

// Keeps the process out of core dumps, and other processes of the same user out of its
// memory, from here on: it holds passwords as they are typed.
void KeepOutOfCoreDumps();
