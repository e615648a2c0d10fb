#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "base/FloatMode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#define TOLVANER_HAS_X87 1
#endif

namespace {

#ifdef TOLVANER_HAS_X87

// The mode is seen in long double arithmetic, which runs on the x87 unit; double arithmetic runs on SSE on
// x86-64 and shows nothing of it. The operands are volatile so that the compiler computes nothing in advance.
volatile long double one = 1.0L;

long double OnePlus(long double tiny)
{
    const volatile long double sum = one + tiny;
    return sum;
}

long double MinusOneMinus(long double tiny)
{
    const volatile long double sum = -one - tiny;
    return sum;
}

unsigned ControlWord()
{
    fpu_control_t word;
    _FPU_GETCW(word);
    return static_cast<unsigned>(word) & 0xffffu;
}

// Double precision, rounding towards zero, the invalid-operation, division-by-zero and overflow traps unmasked:
// nothing of the program's mode.
void SetAnotherMode()
{
    const fpu_control_t other = _FPU_RC_ZERO | _FPU_DOUBLE | _FPU_MASK_DM | _FPU_MASK_UM | _FPU_MASK_PM;
    _FPU_SETCW(other);
}

// Round to nearest with ties to even on a 64-bit significand, with the traps masked.
void ExpectTheProgramsMode()
{
    const long double ulp = std::ldexp(1.0L, -63);  // of 1 on a 64-bit significand
    // A 53-bit significand loses what a 64-bit one keeps.
    EXPECT_EQ(OnePlus(std::ldexp(1.0L, -60)) - one, std::ldexp(1.0L, -60)) << "64-bit significand";
    // Nearest: a quarter of a unit goes down, three quarters go up, on both sides of zero; upwards, downwards
    // and towards zero each round one of these the other way.
    EXPECT_EQ(OnePlus(ulp / 4), 1.0L) << "rounded to nearest";
    EXPECT_EQ(OnePlus(3 * ulp / 4), 1.0L + ulp) << "rounded to nearest";
    EXPECT_EQ(MinusOneMinus(3 * ulp / 4), -1.0L - ulp) << "rounded to nearest";
    EXPECT_EQ(MinusOneMinus(ulp / 4), -1.0L) << "rounded to nearest";
    // Ties go to the even significand: half a unit stays at 1, one and a half units go to 2 units.
    EXPECT_EQ(OnePlus(ulp / 2), 1.0L) << "ties to even";
    EXPECT_EQ(OnePlus(3 * ulp / 2), 1.0L + 2 * ulp) << "ties to even";
    // Masked traps: a division by zero, an invalid operation and an overflow give their special values instead
    // of ending the process with SIGFPE.
    volatile long double zero = 0.0L;
    volatile long double huge = std::ldexp(1.0L, 16000);
    EXPECT_TRUE(std::isinf(one / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_TRUE(std::isinf(huge * huge));
    std::feclearexcept(FE_ALL_EXCEPT);

    const unsigned word = ControlWord();
    EXPECT_EQ(word & 0x0300u, 0x0300u) << "precision control: 64-bit significand";
    EXPECT_EQ(word & 0x0C00u, 0x0000u) << "rounding control: nearest";
    EXPECT_EQ(word & 0x003Fu, 0x003Fu) << "all exceptions masked";
}

TEST(FloatMode, StartupModeRoundsToNearestEvenOnA64BitSignificandWithTrapsMasked)
{
    SetAnotherMode();
    ASSERT_EQ(OnePlus(std::ldexp(1.0L, -60)), 1.0L) << "the other mode must differ, or nothing is shown";
    SetStartupFloatMode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    ExpectTheProgramsMode();
}

TEST(FloatMode, SaveAndRestoreBringBackTheMode)
{
    SetStartupFloatMode();
    const TFloatMode saved = SaveFloatMode();
    SetAnotherMode();
    ASSERT_EQ(OnePlus(std::ldexp(1.0L, -60)), 1.0L) << "the other mode must differ, or nothing is shown";
    RestoreFloatMode(saved);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    ExpectTheProgramsMode();
}

#else

TEST(FloatMode, StartupModeRoundsToNearest)
{
    std::fesetround(FE_UPWARD);
    SetStartupFloatMode();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

#endif

}  // namespace
