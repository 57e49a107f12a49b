// What the user edited, field by field, held apart from what the file holds.
// The form shows the edits over the file's last read; a field the user did
// not touch always shows, and writes, that read. A field counts as edited
// from the user's own input until the form is next laid from a successful
// write; nothing the page fetched or picked by itself is an edit.
export type Edits<F> = Partial<F>;

// The form: the last read with the edits laid over it.
export function laidOver<F extends object>(read: F, edits: Edits<F>): F {
  const shown = { ...read };
  for (const name of Object.keys(edits) as (keyof F)[]) {
    if (edits[name] !== undefined) shown[name] = edits[name] as F[keyof F];
  }
  return shown;
}

export function isEdited<F>(edits: Edits<F>, name: keyof F): boolean {
  return edits[name] !== undefined;
}

// Typing a key is consent for the address shown at that moment: the address
// becomes part of the edit, so no later read moves the key to another one.
export function withKeyEdit<F extends { apiKey: string; baseUrl: string }>(edits: Edits<F>, shownAddress: string, apiKey: string): Edits<F> {
  return { ...edits, apiKey, baseUrl: edits.baseUrl ?? shownAddress };
}

// The one message a write answers when the file is no longer the read the
// page sent: the page reads again and lays the edits over the new read.
export const CONFIG_CHANGED = "配置文件已发生变化，请重新操作。";

// A write that, refused for a file changed since the page's read, reads the
// file again (the edits stay on top) before the refusal goes on to be shown:
// the next press writes.
export async function readAgainIfChanged<T>(write: Promise<T>, readAgain: () => Promise<unknown>): Promise<T> {
  try {
    return await write;
  } catch (error) {
    if (error === CONFIG_CHANGED) await readAgain().catch(() => undefined);
    throw error;
  }
}
