#pragma once
// A fresh folder under /tmp for each test, with the name of a plan file in it; removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace gatterbau::testing {

class PlanFolder : public ::testing::Test {
protected:
    std::filesystem::path folder;
    std::filesystem::path file;

    void SetUp() override {
        char name[] = "/tmp/gatterbau-test-XXXXXX";
        folder = ::mkdtemp(name);
        file = folder / "plan.gatterbau";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

}  // namespace gatterbau::testing
