import { useEffect, useRef, useState } from "react";
import { errorText, type ToolCommands } from "../commands";
import { comparableAddress, isKnownRelayAddress } from "./relayOrigins";
import { storedKeyElsewhere } from "./storedKey";

export interface ModelListInputs {
  commands: ToolCommands;
  expanded: boolean;
  apiKey: string;
  baseUrl: string;
  file: string | null | undefined;
  hasKey: boolean | undefined;
  modelClientVersion: string | null | undefined;
  refreshCount: number;
  forcedRefresh: boolean;
  // The address the stored key is stored with in the file (not the one
  // shown), or null without a stored key.
  savedAddress: string | null;
  // The user has edited the key field since the stored key was laid on it.
  keyEdited: boolean;
}

export const MODEL_LIST_DELAY_MS = 400;
export const ASK_FOR_REFRESH = "点击刷新可获取新地址的模型列表。";

// Why the list is not loaded by itself, or "" when it may be. A list is asked
// for on its own only for a built-in relay address or the address the key was
// saved with; elsewhere the user asks with "刷新" (an untouched key still goes
// as empty, and the back end answers for the stored key's own address only).
export function modelListHold({ expanded, apiKey, baseUrl, modelClientVersion, forcedRefresh, savedAddress, keyEdited }: ModelListInputs): string | null {
  if (!expanded) return null;
  if (apiKey === "") return "填写密钥后可获取模型列表。";
  if (!forcedRefresh) {
    const typed = comparableAddress(baseUrl);
    const saved = savedAddress !== null ? comparableAddress(savedAddress) : null;
    const unknownAddress = !isKnownRelayAddress(baseUrl.trim()) && typed !== saved;
    if (storedKeyElsewhere(keyEdited, savedAddress, baseUrl) || unknownAddress) return ASK_FOR_REFRESH;
  }
  if (!modelClientVersion) return "请先选择 ChatGPT 版本。";
  return "";
}

// The model list of the page: emptied whenever an input changes, refilled
// only by the answer of the latest request.
export function useModelList(inputs: ModelListInputs) {
  const [models, setModels] = useState<string[]>([]);
  const [help, setHelp] = useState("");
  const [loading, setLoading] = useState(false);
  const current = useRef(0);
  const latest = useRef(inputs);
  latest.current = inputs;
  const { expanded, apiKey, baseUrl, file, hasKey, modelClientVersion, refreshCount, forcedRefresh, savedAddress, keyEdited } = inputs;

  useEffect(() => {
    const id = ++current.current;
    setModels([]);
    setHelp("");
    setLoading(false);
    const hold = modelListHold(latest.current);
    if (hold === null) return;
    if (hold !== "") {
      setHelp(hold);
      return;
    }
    setLoading(true);
    const timer = setTimeout(() => {
      // A key the user did not type goes as empty: the stored key is the
      // back end's to send, and only to the address it is stored with.
      const { commands, apiKey: key, baseUrl: address, keyEdited: typed } = latest.current;
      commands.models({ apiKey: typed ? key : "", baseUrl: address }).then(
        (answer) => {
          if (current.current !== id) return;
          const list = Array.isArray(answer) ? answer : [];
          setModels(list);
          setHelp(list.length ? "" : "未获取到模型列表。");
          setLoading(false);
        },
        (error) => {
          if (current.current !== id) return;
          setHelp(errorText(error));
          setLoading(false);
        },
      );
    }, MODEL_LIST_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (current.current === id) current.current += 1;
    };
  }, [expanded, apiKey, baseUrl, file, hasKey, modelClientVersion, refreshCount, forcedRefresh, savedAddress, keyEdited]);

  return { models, help, loading };
}
