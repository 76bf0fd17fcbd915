#pragma once
// A seam for the failure paths of memory in parallel loops. The program that
// links refused_allocation.cpp gets its global operator new and delete (and
// so does every library it loads, the engine's among them); built as a
// library and loaded with LD_PRELOAD, the same file serves a program started
// by a test, armed from the environment: CORVANTA_TEST_REFUSE_ALLOCATION=n.
// Once armed, the allocations made inside parallel regions are counted, on
// every thread, and the n-th of them is refused with std::bad_alloc (n = 0
// counts without refusing); allocations outside parallel regions, and those
// whose callers do without when refused (the nothrow forms), are served as
// usual. The library says on standard error when it refuses one, as
// "refused allocation <n>".

namespace corvanta::testing {

// Starts counting afresh; the n-th allocation from now inside a parallel
// region is refused, none when n is 0.
void arm_allocation_seam(long n);
// Stops counting and refusing.
void disarm_allocation_seam();
// Whether the seam has refused its allocation since it was armed.
bool allocation_refused();

}  // namespace corvanta::testing
