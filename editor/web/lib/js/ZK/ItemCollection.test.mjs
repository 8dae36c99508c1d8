// The page's program model: navigation across categories, the browser's folder tree, the modified
// test's rounding and the names of dropped files.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  ItemCollection,
  buildProgramsTree,
  differsFromStored,
  programNameOfFile,
} from "./ItemCollection.js";

const collection = (lists, current) => {
  const c = new ItemCollection();
  c.setData({ categories: lists.map((items, i) => ({ name: ["factory", "user", "extra"][i], items })) });
  if (current) c.setCurrent(current);
  return c;
};

test("navigation steps across categories and skips empty ones only forwards", () => {
  const cases = [
    // [categories, current, hasPrevious, previous, hasNext, next]
    [[["F/a", "F/b"], []], { type: 0, index: 0 }, false, { type: 0, index: 0 }, true, { type: 0, index: 1 }],
    [[["F/a", "F/b"], []], { type: 0, index: 1 }, true, { type: 0, index: 0 }, false, { type: 0, index: 1 }],
    [[["F/a", "F/b"], ["User/u"]], { type: 0, index: 1 }, true, { type: 0, index: 0 }, true, { type: 1, index: 0 }],
    [[["F/a", "F/b"], ["User/u"]], { type: 1, index: 0 }, true, { type: 0, index: 1 }, false, { type: 1, index: 0 }],
    [[["F/a"], [], ["X/c"]], { type: 0, index: 0 }, false, { type: 0, index: 0 }, true, { type: 2, index: 0 }],
    [[["F/a"], [], ["X/c"]], { type: 2, index: 0 }, true, { type: 1, index: -1 }, false, { type: 2, index: 0 }],
    // A current program missing from the list: next goes to the first of its category.
    [[["F/a"], ["User/u", "User/v"]], { type: 1, index: -1 }, true, { type: 0, index: 0 }, true, { type: 1, index: 0 }],
  ];
  for (const [lists, current, hasPrevious, previous, hasNext, next] of cases) {
    const c = collection(lists, current);
    const label = JSON.stringify({ lists, current });
    assert.equal(c.hasPrevious(), hasPrevious, label);
    assert.deepEqual(c.previous(), previous, label);
    assert.equal(c.hasNext(), hasNext, label);
    assert.deepEqual(c.next(), next, label);
  }
});

test("before the first list there is no current program and no navigation", () => {
  const c = new ItemCollection();
  assert.deepEqual(c.getCurrent(), {});
  assert.equal(c.hasPrevious(), false);
  assert.equal(c.hasNext(), false);
  assert.equal(c.get({ type: 0, index: 0 }), undefined);
  assert.equal(c.indexOf({ type: 3, value: "x" }), -1);
});

test("the current program is a copy that callers may change", () => {
  const c = collection([["F/a"], ["User/Dark"]], { type: 1, index: 0 });
  const current = c.getCurrent();
  assert.deepEqual(current, { category: "user", name: "User/Dark", type: 1, index: 0 });
  current.index = 5;
  assert.equal(c.getCurrent().index, 0);
  assert.equal(c.get({ type: 1, index: -1 }), undefined);
});

const shape = (folder) => ({
  folders: Object.fromEntries([...folder.folders].map(([name, sub]) => [name, shape(sub)])),
  programs: Object.fromEntries(folder.programs),
});

test("the program tree shares folders, nests user folders and always has the user folder", () => {
  const tree = buildProgramsTree(
    [
      { name: "factory", items: ["Factory/Halls/Big", "Factory/Halls/Small", "Factory/Rooms/Dry"] },
      { name: "user", items: ["User/Rooms/Dark", "User/Mine"] },
    ],
    "User",
  );
  assert.deepEqual(shape(tree), {
    folders: {
      Factory: {
        folders: {
          Halls: { folders: {}, programs: { Big: { type: 0, index: 0 }, Small: { type: 0, index: 1 } } },
          Rooms: { folders: {}, programs: { Dry: { type: 0, index: 2 } } },
        },
        programs: {},
      },
      User: {
        folders: { Rooms: { folders: {}, programs: { Dark: { type: 1, index: 0 } } } },
        programs: { Mine: { type: 1, index: 1 } },
      },
    },
    programs: {},
  });
  assert.deepEqual([...tree.folders.keys()], ["Factory", "User"]);

  const factoryOnly = buildProgramsTree([{ name: "factory", items: ["Factory/A"] }, { name: "user", items: [] }], "User");
  assert.deepEqual(shape(factoryOnly.folders.get("User")), { folders: {}, programs: {} });

  // A name that is both a program and a folder keeps both.
  const both = buildProgramsTree([{ items: ["F/Hall", "F/Hall/Big"] }], "User");
  assert.deepEqual(both.folders.get("F").programs.get("Hall"), { type: 0, index: 0 });
  assert.ok(both.folders.get("F").folders.get("Hall").programs.has("Big"));
});

test("the modified test compares values rounded to one decimal, halves upward", () => {
  const cases = [
    // [stored, current values, modified]
    [{ Decay: 2.4 }, { Decay: 2.449 }, false],
    [{ Decay: 2.4 }, { Decay: 2.45 }, true],
    [{ Decay: 2.4 }, { Decay: 2.35 }, false],
    [{ Decay: -1.25 }, { Decay: -1.2 }, false],
    [{ Decay: 50, Width: 10 }, { Decay: 50, Width: 10.06 }, true],
    [{ Unknown: 3, Decay: 1 }, { Decay: 1 }, false],
    [undefined, { Decay: 1 }, true],
    [null, {}, true],
    [{}, { Decay: 1 }, false],
  ];
  for (const [stored, values, modified] of cases)
    assert.equal(differsFromStored(stored, (name) => values[name]), modified, JSON.stringify({ stored, values }));
});

test("a dropped file names the user program after its name up to the last dot", () => {
  const cases = [
    ["Hall.zkp", "Hall"],
    [".zkp", ".zkp"],
    ["a.b.zkp", "a.b"],
    ["noext", "noext"],
  ];
  for (const [file, name] of cases) assert.equal(programNameOfFile(file), name, file);
});
