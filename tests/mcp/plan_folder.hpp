#pragma once
// A fresh folder under /tmp for each test, with the name of a plan file in it; removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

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

    // A tool's arguments: the plan file as "datei", then the members of `more` when it is an object.
    nlohmann::json with(const nlohmann::json& more = nlohmann::json::object()) const {
        nlohmann::json args{{"datei", file.string()}};
        if (more.is_object()) args.update(more);
        return args;
    }
};

}  // namespace gatterbau::testing
