// Dropping program files onto the page imports them as user programs. Only names ending in ".zkp"
// (case-sensitive) are read; each file is read as text, and once the last read has finished (a failed
// read counts, with no text) the entries go to the client in the order the reads finished.
// Page thread only.

export const PROGRAM_FILE_EXTENSION = ".zkp";

export function isProgramFile(file) {
  return typeof file?.name === "string" && file.name.endsWith(PROGRAM_FILE_EXTENSION);
}

// Reads the program files among `files`; calls onRead(entries) once, unless there were none.
export function readProgramFiles(files, onRead) {
  const programs = Array.from(files ?? []).filter(isProgramFile);
  if (programs.length === 0) return;
  const entries = [];
  for (const file of programs) {
    const reader = new FileReader();
    reader.onloadend = () => {
      entries.push({ name: file.name, json: typeof reader.result === "string" ? reader.result : undefined });
      if (entries.length === programs.length) onRead(entries);
    };
    reader.readAsText(file);
  }
}

// The layout shows the overlay (class "dragover") while files are dragged over it.
export function installProgramDrop(layout, plugin) {
  const enter = (evt) => {
    evt.preventDefault();
    layout.classList.add("dragover");
  };
  const leave = () => layout.classList.remove("dragover");
  layout.addEventListener("dragenter", enter);
  layout.addEventListener("dragover", enter);
  layout.addEventListener("dragleave", leave);
  layout.addEventListener("dragend", leave);
  layout.addEventListener("drop", (evt) => {
    evt.preventDefault();
    leave();
    readProgramFiles(evt.dataTransfer?.files, (entries) => plugin.importPrograms(entries));
  });
}
