// The meters reach the page only while they change. Fed the same snapshot tick after tick (no sound while
// the host's engine runs), the page is sent it until its picture has stopped changing and then nothing; the
// first snapshot that differs arrives again. In Chromium against the real plug-in, whose audio thread plays
// silence from the start.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openPage } from "#page-session";

const draws = (page) => page.evaluate(() => window.__twvTimeline.filter((e) => e.name === "juce::draw").length);

// Resolves with the count of draw events once it has stayed the same for `stillMs` (the editor ticks every
// 47 ms, so a count that holds that long means nothing is being sent); null if it never holds within 30 s.
async function drawsOnceTheyStop(page, stillMs) {
  const start = Date.now();
  let last = await draws(page);
  let since = Date.now();
  while (Date.now() - start < 30000) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    const now = await draws(page);
    if (now !== last) [last, since] = [now, Date.now()];
    else if (Date.now() - since >= stillMs) return last;
  }
  return null;
}

test("the same snapshot stops being sent once the picture is still, and a changed one arrives", async (t) => {
  const session = await openPage();
  t.after(() => session.close());
  await session.boot();
  const { page } = session;

  const stopped = await drawsOnceTheyStop(page, 1500);
  assert.notEqual(stopped, null, `draw events kept coming for 30 s of silence\n${session.describe()}`);
  assert.ok(stopped > 0, "no draw event came at all");
  // What was sent was enough for the screen's trails to fade: its picture is still, not frozen half-way.
  const still = await page.evaluate(async () => {
    const { STILL_AFTER_FRAMES } = await import("/js/TWVGeometry.js");
    const plugin = (await import("/js/main.js")).default;
    return { repeats: plugin.stillPicture.repeats, needed: STILL_AFTER_FRAMES };
  });
  assert.ok(still.repeats >= still.needed, `the picture stopped ${still.needed - still.repeats} frames short of still`);

  // Azimuth automated in silence: the background turns with each value, and no meters are sent for it, as
  // the still picture shows no source for Azimuth to move.
  const azimuth = await session.parameterIndex("Azimuth");
  for (const value of [30, -45, 60]) {
    await session.setParameter(azimuth, value);
    await page.waitForFunction(
      (angle) => document.getElementById("arcs")?.style.getPropertyValue("--angle") === `${angle}deg`, value,
      { timeout: 10000 });
  }
  await session.quiet();
  assert.equal(await draws(page), stopped, "meters were sent again for Azimuth's automation of a picture without sources");

  await session.command("noise", /^NOISE$/m);
  await page.waitForFunction((n) => window.__twvTimeline.filter((e) => e.name === "juce::draw").length > n, stopped,
    { timeout: 20000 });
  await session.command("silence", /^SILENCE$/m);
});
