// The build's programs run as the architecture they were built for, on a Windows of that
// architecture: a 32-bit program in a 32-bit prefix is not running under WOW64.
#include <windows.h>

#include <gtest/gtest.h>

TEST(BuildCpu, ProgramIsTheBuildsArchitecture) {
    EXPECT_EQ(sizeof(void*) * 8, static_cast<size_t>(EXPECTED_POINTER_BITS));
    EXPECT_EQ(sizeof(size_t) * 8, static_cast<size_t>(EXPECTED_POINTER_BITS));
}

TEST(BuildCpu, WindowsIsOfTheSameArchitecture) {
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
    if (EXPECTED_POINTER_BITS == 32)
        EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    else
        EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
}

TEST(BuildCpu, ImageHeaderNamesTheMachine) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(GetModuleHandleW(nullptr));
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(dos) +
                                                         dos->e_lfanew);
    WORD expected =
        EXPECTED_POINTER_BITS == 32 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    EXPECT_EQ(nt->FileHeader.Machine, expected);
}
