// Shared pieces of the version 2 profiler tests: a store whose statistics
// periods the test drives, a hierarchy list that keeps its rows in memory,
// and Python's json module as an independent reader of the messages.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/view/hierarchy.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "tests/support/test_support.h"

/// The toolkit's row, as the test list keeps it.
class kesa::monitoring::view::hierarchy_row {
public:
    hierarchy_row_desc desc;
    bool collapsed = false;
    hierarchy_row* parent = nullptr;
    std::vector<hierarchy_row*> children;
    std::vector<std::string> cells;
    std::vector<rgba> colours;
};

namespace kesa::test {

namespace mon = kesa::monitoring;
namespace mv = kesa::monitoring::view;

/// A store enabled without its network manager: no timers run, the test
/// ends the statistics periods itself.
class quiet_store : public mon::profiler_repository_v2 {
public:
    explicit quiet_store(const std::string& host = "host-a")
    {
        set_mesh_servers(host, {{host, "127.0.0.1", false}});
    }
    void enable_quietly(bool enabled) { enabled_.store(enabled); }
};

/// Rows in memory; removing a row that is not there fails the test, so a
/// row removed twice (or after its parent) shows.
class fake_list : public mv::hierarchy_list {
public:
    void clear() override
    {
        rows_.clear();
        top_.clear();
    }
    mv::hierarchy_row* add_row(mv::hierarchy_row* parent, const mv::hierarchy_row_desc& desc, bool collapsed) override
    {
        auto row = std::make_unique<mv::hierarchy_row>();
        row->desc = desc;
        row->collapsed = collapsed;
        row->parent = parent;
        row->cells.assign(static_cast<std::size_t>(desc.cell_count) + 1, "...");
        if (desc.cell_count > 0)
            row->cells.back().clear();
        row->colours.assign(row->cells.size(), mv::rgba{});
        if (parent) {
            EXPECT_TRUE(rows_.count(parent)) << "a parent row that is not in the list";
            parent->children.push_back(row.get());
        } else {
            top_.push_back(row.get());
        }
        mv::hierarchy_row* raw = row.get();
        rows_[raw] = std::move(row);
        return raw;
    }
    void remove_row(mv::hierarchy_row* row) override
    {
        if (!rows_.count(row)) {
            ADD_FAILURE() << "removing a row that is not in the list";
            return;
        }
        auto& siblings = row->parent ? row->parent->children : top_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), row), siblings.end());
        erase(row);
    }
    bool has_cells(const mv::hierarchy_row* row) const override { return row->desc.cell_count > 0; }
    void set_cell(mv::hierarchy_row* row, std::int32_t index, const std::string& text, const mv::rgba& colour) override
    {
        ASSERT_TRUE(rows_.count(row));
        ASSERT_GE(index, 1);
        ASSERT_LT(static_cast<std::size_t>(index), row->cells.size());
        row->cells[static_cast<std::size_t>(index)] = text;
        row->colours[static_cast<std::size_t>(index)] = colour;
    }

    /// The row whose value is `id`, or null.
    mv::hierarchy_row* find(std::uint32_t id) const
    {
        for (const auto& [raw, row] : rows_)
            if (row->desc.value == id)
                return raw;
        return nullptr;
    }
    /// The rows as "text" lines indented by two spaces per level; rows of
    /// one level sorted by text (the list's own order follows the ids).
    std::string outline() const
    {
        std::string out;
        outline(top_, 0, out);
        return out;
    }
    std::size_t size() const { return rows_.size(); }

private:
    void erase(mv::hierarchy_row* row)
    {
        for (mv::hierarchy_row* child : row->children)
            erase(child);
        rows_.erase(row);
    }
    static void outline(std::vector<mv::hierarchy_row*> rows, int depth, std::string& out)
    {
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->desc.text < b->desc.text; });
        for (const mv::hierarchy_row* row : rows) {
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + row->desc.text + "\n";
            outline(row->children, depth + 1, out);
        }
    }

    std::map<mv::hierarchy_row*, std::unique_ptr<mv::hierarchy_row>> rows_;
    std::vector<mv::hierarchy_row*> top_;
};

/// What the hierarchy handed to the plots.
class fake_plots : public mv::plot_feed {
public:
    void update_source(std::uint32_t id, const kesa::monitoring::profiler& r) override
    {
        updates.emplace_back(id, r.get_num_iter());
    }
    void set_source_record(std::uint32_t id, const kesa::monitoring::profiler& r) override { shown[id] = r.get_num_iter(); }
    void set_cursor_frame(float frame) override { cursor = frame; }
    void clear_sources() override { cleared = true; }
    void set_flags(std::uint32_t bits) override { flags |= bits; }

    std::vector<std::pair<std::uint32_t, std::int32_t>> updates;
    std::map<std::uint32_t, std::int32_t> shown;
    float cursor = -1.0f;
    bool cleared = false;
    std::uint32_t flags = 0;
};

/// Each text read and written back by Python's json module in its compact,
/// key-sorted form ("error" for a text it cannot read).
inline std::vector<std::string> python_canonical(const std::vector<std::string>& texts)
{
    const std::string input = make_temp_subdir("python_json") + "/texts.txt";
    {
        std::ofstream file(input, std::ios::binary);
        for (const std::string& text : texts)
            file << text << '\n';
    }
    const std::string command =
        "python3 " + std::string(KESA_SOURCE_DIR) + "/tests/monitoring/json_canonical.py " + input;
    std::vector<std::string> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            out.push_back(line);
            line.clear();
        }
    }
    ::pclose(pipe);
    return out;
}

/// Hands the store's view a hierarchy of "host-a": thread 7 with the
/// sections `names` below it.
inline void deliver_thread_7(quiet_store& store, const std::vector<std::string>& names)
{
    auto message = std::make_shared<mon::server_message>();
    message->msg_type = mon::smt_hierarchy;
    message->host = "host-a";
    message->timestamp = 1;
    auto thread = std::make_shared<mon::profiler_data_header>();
    thread->name_ = "7";
    for (const std::string& name : names) {
        auto section = std::make_shared<mon::profiler_data_header>();
        section->name_ = name;
        thread->children_.push_back(section);
    }
    message->root.children_.push_back(thread);
    store.get_network_manager()->hierarchy_signal_.emit(message);
}

/// One frame-data message of "host-a" and the view's refresh that shows
/// (and records) it.
inline void deliver_frame(quiet_store& store, std::vector<std::shared_ptr<mon::profiler>> records)
{
    auto message = std::make_shared<mon::server_message>();
    message->msg_type = mon::smt_frame_data;
    message->host = "host-a";
    message->frame_profilers = std::move(records);
    store.get_network_manager()->frame_signal_.emit(message);
    store.get_view().refresh();
}

} // namespace kesa::test
