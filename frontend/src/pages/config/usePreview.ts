import { useEffect, useRef, useState } from "react";
import { errorText, type Inspection, type Mapping, type ToolCommands } from "../../commands";
import type { ToolDraft } from "../../app/drafts";
import type { Speed } from "./configValues";

export interface PreviewInputs {
  commands: ToolCommands;
  baseUrl: string;
  model: string;
  speed: Speed | null;
  keep: boolean;
  selectedChannel: string | null;
  mapping: Mapping;
  inspection: Inspection | null;
  templateDigest: string | null | undefined;
}

// The live preview: a new request on every change of its inputs (never on a
// key change), no delay and no cancelling; an answer is shown only while no
// newer request has been made.
export function usePreview(inputs: PreviewInputs, startDraft: ToolDraft | undefined, onAnswered: () => void) {
  const [preview, setPreview] = useState(startDraft?.preview ?? "");
  const [previewError, setPreviewError] = useState(startDraft?.previewError ?? "");
  const [pending, setPending] = useState(true);
  // The summary's channel when the last answered preview was asked for.
  const [previewChannel, setPreviewChannel] = useState<string | null>(null);
  const latestRequest = useRef(0);
  const latest = useRef({ inputs, onAnswered });
  latest.current = { inputs, onAnswered };
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const { baseUrl, model, speed, keep, selectedChannel, mapping, inspection, templateDigest } = inputs;
  const mappingKey = JSON.stringify(mapping);
  useEffect(() => {
    const id = ++latestRequest.current;
    const { commands, inspection: summary } = latest.current.inputs;
    const channel = summary ? summary.modelChannel ?? "api" : "api";
    setPending(true);
    setPreviewError("");
    const settle = (apply: () => void) => {
      if (!shown.current || id !== latestRequest.current) return;
      apply();
      setPreviewChannel(channel);
      setPending(false);
      latest.current.onAnswered();
    };
    commands
      .preview({
        baseUrl,
        model,
        keepOfficialLogin: keep,
        modelChannel: selectedChannel ?? undefined,
        mapping: JSON.parse(mappingKey) as Mapping,
        speed: speed ?? undefined,
      })
      .then(
        (text) => settle(() => setPreview(typeof text === "string" ? text : "")),
        (error) => settle(() => setPreviewError(errorText(error))),
      );
  }, [
    baseUrl,
    model,
    speed,
    keep,
    selectedChannel,
    templateDigest,
    inspection?.modelChannel,
    inspection?.hasKey,
    inspection?.supportsWebsockets,
    inspection?.file,
    mappingKey,
  ]);

  return { preview, previewError, pending, previewChannel, markPending: () => setPending(true) };
}
