/*
 * Makes temporary folders for tests and removes them with their last user unless the running test
 * has failed. Copies of a Scratch share one Owner, whose destructor asks gtest for the result at
 * that moment and keeps or removes the folder. TestFolder hands out a bare path, so a gtest
 * listener holds its Scratch meanwhile.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "testkit.h"

namespace fs = std::filesystem;

namespace testkit {
namespace {

// Whether what runs now (a test, or a suite's set-up and tear-down) has failed.
bool failing() {
    testing::UnitTest* u = testing::UnitTest::GetInstance();
    // Within a test its own result counts, so an earlier failure in the suite does not keep this
    // folder.
    if (u->current_test_info() != nullptr) return testing::Test::HasFailure();
    if (const testing::TestSuite* s = u->current_test_suite()) return s->Failed();
    return u->Failed();
}

std::string name_part(const std::string& s) {
    std::string out;
    // isalnum is undefined for negative values, hence the cast. A slash, as in the parameterised
    // name A/0, becomes '_' and cannot split the path.
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    return out;
}

fs::path make_folder(const std::string& tag) {
    std::string name;
    testing::UnitTest* u = testing::UnitTest::GetInstance();
    if (const testing::TestInfo* t = u->current_test_info())
        name = name_part(t->test_suite_name()) + "." + name_part(t->name());
    else if (const testing::TestSuite* s = u->current_test_suite())
        name = name_part(s->name());
    else
        name = "test";
    if (!tag.empty()) name += "." + name_part(tag);
    std::string tmpl = (fs::path(testing::TempDir()) / (name + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder like " << tmpl;
        return {};
    }
    return tmpl;
}

}  // namespace

Scratch::Scratch() : Scratch(std::string()) {}

Scratch::Scratch(const std::string& tag) : owner_(std::make_shared<Owner>()) {
    owner_->path = make_folder(tag);
}

Scratch::Owner::~Owner() {
    // Empty when make_folder failed, which has already been reported as a test failure.
    if (path.empty()) return;
    if (failing()) {
        std::fprintf(stderr, "kept for a look: %s\n", path.c_str());
        return;
    }
    // Folders a test made read-only are emptied too.
    std::error_code ec;
    // Removing an entry needs write and search permission on the folder that holds it.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The right is given before the iterator steps into the folder. Links are passed over,
        // because permissions() follows them and would change a folder elsewhere.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
}

fs::path Scratch::write(const fs::path& rel, std::string_view bytes) const {
    // rel must be relative: an absolute path would replace the folder in this join.
    const fs::path p = path() / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << p;
    return p;
}

std::string Scratch::read(const fs::path& rel) const {
    return ReadFile(path() / rel);
}

namespace {

// Holds the folders of TestFolder until the end of their test.
class TestFolders : public testing::EmptyTestEventListener {
  public:
    static TestFolders& get() {
        static TestFolders* folders = [] {
            auto* f = new TestFolders;
            testing::UnitTest::GetInstance()->listeners().Append(f);  // owned by gtest
            return f;
        }();
        return *folders;
    }
    std::vector<Scratch> held;
    // gtest still has the test as its current one here, so the Owner's destructor sees that test's
    // result.
    void OnTestEnd(const testing::TestInfo&) override { held.clear(); }
    // For folders asked for after the last test, in the suite's tear-down.
    void OnTestSuiteEnd(const testing::TestSuite&) override { held.clear(); }
};

}  // namespace

fs::path TestFolder(const std::string& tag) {
    TestFolders& f = TestFolders::get();
    f.held.emplace_back(tag);
    return f.held.back().path();
}

}  // namespace testkit
