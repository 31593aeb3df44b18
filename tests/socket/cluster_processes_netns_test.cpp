// Three servers as three processes (tests/helpers/cluster_node.cpp) on
// 127.0.0.1, .2 and .3 inside the test's private network namespace: they
// connect, exchange typed messages and see each other's log records
// through the network log.
#include <gtest/gtest.h>

#include "tests/socket/cluster_process.h"

namespace cl = kesa::test::cluster;
using cl::node_process;

TEST(cluster_processes, three_servers_share_messages_and_log_records)
{
    const auto& nodes = cl::three_nodes();
    std::vector<std::unique_ptr<node_process>> servers;
    for (const cl::node_info& node : nodes) {
        servers.push_back(std::make_unique<node_process>(node, nodes));
        ASSERT_TRUE(servers.back()->started()) << node.name;
    }
    for (std::size_t i = 0; i < servers.size(); ++i)
        ASSERT_TRUE(servers[i]->wait_for("ready")) << nodes[i].name;

    servers[0]->command("log hello from a <&>");
    EXPECT_TRUE(servers[1]->wait_for("record node-a hello from a <&>"));
    EXPECT_TRUE(servers[2]->wait_for("record node-a hello from a <&>"));

    servers[1]->command("typed cue 5 go");
    EXPECT_TRUE(servers[0]->wait_for("typed node-b cue 5 go"));
    EXPECT_TRUE(servers[2]->wait_for("typed node-b cue 5 go"));

    servers[2]->command("log c reporting");
    EXPECT_TRUE(servers[0]->wait_for("record node-c c reporting"));
    EXPECT_TRUE(servers[1]->wait_for("record node-c c reporting"));

    for (auto& server : servers)
        EXPECT_EQ(server->quit(), 0);
}
