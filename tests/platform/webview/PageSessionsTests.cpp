/*
 * Tests PageSessions through its public calls only: open() hands out a page id, attach() gives
 * that page's one stream, send() queues for one page, broadcast() queues for every attached page,
 * and takeMessages() drains a stream, waiting up to its timeout. Queues are capped at
 * maxQueuedPerPage, and closeAll() ends every wait and every page.
 */
#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/PageSessions.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using ZK::bridge::PageSessions;

TEST (PageSessions, ACallersPageGetsItsCompletionEvenBeforeItsStreamOpens)
{
    PageSessions pages;
    const auto id = pages.open();
    // Sent before attach, and still delivered once the stream opens.
    EXPECT_TRUE (pages.send (id, "done"));
    pages.broadcast ("event"); // only pages with an open stream take events
    auto page = pages.attach (id);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (pages.attach (id), nullptr); // one stream per page
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, 0ms, taken));
    EXPECT_EQ (taken, std::vector<std::string>{"done"});
}

TEST (PageSessions, APageThatStopsReadingLosesWhatDoesNotFit)
{
    PageSessions pages;
    const auto id = pages.open();
    auto page = pages.attach (id);
    // With a cap of N, messages 0 to N-1 fit; the five extra broadcasts and the later send are
    // dropped, so the oldest are the ones kept.
    for (std::size_t i = 0; i < ZK::bridge::maxQueuedPerPage + 5; ++i)
        pages.broadcast (std::to_string (i));
    EXPECT_FALSE (pages.send (id, "late"));
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, 0ms, taken));
    ASSERT_EQ (taken.size(), ZK::bridge::maxQueuedPerPage);
    EXPECT_EQ (taken.back(), std::to_string (ZK::bridge::maxQueuedPerPage - 1));
}

// The other streams hold two messages each, so that keeping the oldest of each differs from keeping the
// newest; the message that is no stream's stays.
TEST (PageSessions, AFullQueueKeepsTheNewestMessageOfEveryStreamNotOnlyOfTheOneThatFilledIt)
{
    PageSessions pages;
    auto page = pages.attach (pages.open());
    ASSERT_NE (page, nullptr);
    pages.broadcast ("a 1", "a");
    pages.broadcast ("b 1", "b");
    pages.broadcast ("a 2", "a");
    pages.broadcast ("b 2", "b");
    pages.broadcast ("plain");
    std::string last;
    std::size_t dropped = 0;
    // At most N+1 tagged messages, stopping at the first broadcast that reports a drop.
    for (std::size_t i = 0; dropped == 0 && i <= ZK::bridge::maxQueuedPerPage; ++i)
    {
        last = "c " + std::to_string (i);
        dropped = pages.broadcast (last, "c");
    }
    ASSERT_GT (dropped, 0u) << "the queue never filled";
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, 0ms, taken));
    // The older "a 1", "b 1" and earlier "c" messages are gone, while the untagged "plain" keeps
    // its place.
    EXPECT_EQ (taken, (std::vector<std::string>{"a 2", "b 2", "plain", last}));
}

TEST (PageSessions, ClosingEndsAWaitingStreamAndForgetsEveryPage)
{
    PageSessions pages;
    const auto id = pages.open();
    auto page = pages.attach (id);
    std::thread closer ([&] { pages.closeAll(); });
    std::vector<std::string> taken;
    EXPECT_FALSE (pages.takeMessages (*page, 10s, taken)); // returns at the close, not after 10 s
    closer.join();
    EXPECT_FALSE (pages.isKnown (id));
    // After closeAll, open() hands out no new id.
    EXPECT_TRUE (pages.open().empty());
}

} // namespace
