#pragma once
#include <cstdint>

// Atomic operations on plain integers and pointers (sequentially consistent), for fields that
// several threads change. The Add/Increment/Decrement forms return the new value.

inline void AtomicMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
inline void AtomicReadBarrier() { __atomic_thread_fence(__ATOMIC_ACQUIRE); }
inline void AtomicWriteBarrier() { __atomic_thread_fence(__ATOMIC_RELEASE); }

template<class T> inline T AtomicLoad(const volatile T* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
template<class T> inline T AtomicLoadRelaxed(const volatile T* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
template<class T> inline T AtomicLoadAcquire(const volatile T* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
template<class T> inline void AtomicStore(volatile T* p, T v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
template<class T> inline void AtomicStoreRelaxed(volatile T* p, T v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
template<class T> inline void AtomicStoreRelease(volatile T* p, T v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

template<class T> inline T AtomicAdd(volatile T* p, T v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
template<class T> inline T AtomicSub(volatile T* p, T v) { return __atomic_sub_fetch(p, v, __ATOMIC_SEQ_CST); }
template<class T> inline T AtomicIncrement(volatile T* p) { return __atomic_add_fetch(p, (T)1, __ATOMIC_SEQ_CST); }
template<class T> inline T AtomicDecrement(volatile T* p) { return __atomic_sub_fetch(p, (T)1, __ATOMIC_SEQ_CST); }
// Returns the previous value.
template<class T> inline T AtomicExchange(volatile T* p, T v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Stores newValue when *p equals expected; true when it did.
template<class T> inline bool AtomicCompareExchange(volatile T* p, T newValue, T expected)
{
    return __atomic_compare_exchange_n(p, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
