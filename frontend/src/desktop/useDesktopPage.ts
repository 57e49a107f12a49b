import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, incomingTool, sharedCommands, subscribeIncoming } from "../commands";
import { isEdited, laidOver, readAgainIfChanged, withKeyEdit, type Edits } from "../app/edits";
import { filterClaudeModels, pickDefaultClaudeModel } from "./claudeModels";
import { builtinRelayOrigins } from "../pickers/relayOrigins";
import { storedKeyElsewhere } from "../pickers/storedKey";
import { readOnReturn } from "../runtime/windowReturn";

export interface DesktopInstallation {
  installed: boolean;
  platform?: string;
  runtimeMissing?: boolean;
}

// The fields of the form that the user can edit.
export interface DesktopFields {
  apiKey: string;
  baseUrl: string;
  model: string;
  modelDiscovery: boolean;
  context1m: boolean;
  allowAllWebsites: boolean;
}

// What the files held at the last read (a status answer).
export interface DesktopRead {
  // The key field's text is the stored key; the address is the default when
  // the files have none.
  fields: DesktopFields;
  models: string[];
  hasSavedKey: boolean;
  // The address the stored key belongs to ("" when none, or when the stored
  // one fails the address rule: the stored key then goes nowhere by itself).
  savedBaseUrl: string;
  revision: string | null;
}

// A model list the page fetched for a key and address, and the model it
// picked from it: the page's own, never an edit.
interface Fetched {
  apiKey: string;
  baseUrl: string;
  models: string[];
  picked: string;
}

// What the page keeps while another tab is open. The read only shows while
// a fresh one is on its way: the form waits for that one.
export interface DesktopDraft {
  edits: Edits<DesktopFields>;
  read: DesktopRead | null;
  fetched: Fetched | null;
  expanded: boolean;
  // An address the user typed holds the automatic model fetch until 刷新.
  addressHeld: boolean;
}

// Slots that the desktop page alone fills and reads; they outlive the page.
export interface DesktopSlots {
  draft?: DesktopDraft;
  // The last answer that said installed.
  installation?: DesktopInstallation;
}

interface DesktopStatus {
  hasKey?: boolean;
  apiKey?: string | null;
  models?: unknown[] | null;
  baseUrl?: string | null;
  model?: string | null;
  modelDiscovery?: boolean;
  context1m?: boolean;
  allowAllWebsites?: boolean;
  revision?: string | null;
}

export const SAVED_TEXT = "桌面配置已保存，重新打开 Claude 后生效。";
export const NO_MODEL_TEXT = "未发现原生 Claude 模型，请在更多设置中填写模型名称。";
export const INSTALL_POLL_MS = 10_000;
export const MODELS_DELAY_MS = 350;
export const SUCCESS_MS = 3_000;

const flag = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);
const failureText = (error: unknown, fallback: string) => (typeof error === "string" ? error : fallback);
const defaultAddress = () => builtinRelayOrigins()[0] ?? "";

function readOf(status: DesktopStatus): DesktopRead {
  return {
    fields: {
      apiKey: status.apiKey ?? "",
      baseUrl: status.baseUrl || defaultAddress(),
      model: status.model ?? "",
      modelDiscovery: flag(status.modelDiscovery, true),
      context1m: flag(status.context1m, true),
      allowAllWebsites: flag(status.allowAllWebsites, false),
    },
    models: filterClaudeModels(Array.isArray(status.models) ? status.models : []),
    hasSavedKey: status.hasKey === true,
    savedBaseUrl: status.baseUrl ?? "",
    revision: status.revision ?? null,
  };
}

const NO_READ: DesktopRead = readOf({});

// The form as shown: the edits over the last read; the fetched list while
// the key and address are the ones it was fetched for.
function formOf({ edits, read, fetched, expanded }: DesktopDraft) {
  const base = read ?? NO_READ;
  const fields = laidOver(base.fields, edits);
  const list = fetched && fetched.apiKey === fields.apiKey && fetched.baseUrl === fields.baseUrl ? fetched : null;
  const untouched = !isEdited(edits, "apiKey") && !isEdited(edits, "baseUrl");
  return {
    ...fields,
    // A picked model shows only while the user has not edited the field: an emptied field stays empty.
    connection: { apiKey: fields.apiKey, baseUrl: fields.baseUrl, model: isEdited(edits, "model") ? fields.model : fields.model || (list?.picked ?? "") },
    models: list ? list.models : untouched ? base.models : [],
    expanded,
    hasSavedKey: base.hasSavedKey,
    savedKey: base.fields.apiKey,
    savedBaseUrl: base.savedBaseUrl,
    keyEdited: isEdited(edits, "apiKey"),
  };
}

// A key the user did not type goes as empty: the back end sends the
// profile's stored key, and only to the address it is stored with.
function modelsRequest(keyEdited: boolean, apiKey: string, baseUrl: string) {
  return { apiKey: keyEdited ? apiKey : "", baseUrl, desktop: true };
}

function startState(): DesktopDraft {
  return { edits: {}, read: null, fetched: null, expanded: false, addressHeld: false };
}

// The Claude desktop page's state and work: the installation watch, the
// status load, the one-at-a-time runner, links, the model list and apply.
export function useDesktopPage(slots: DesktopSlots) {
  const commands = sharedCommands().claude;
  const [state, setState] = useState<DesktopDraft>(() => slots.draft ?? startState());
  const [loading, setLoading] = useState(true);
  // A read of this page's own has answered: until then nothing is written.
  const [fresh, setFresh] = useState(false);
  const [statusAttempt, setStatusAttempt] = useState(0);
  const [installation, setInstallation] = useState<DesktopInstallation | undefined>(slots.installation);
  const [detectionError, setDetectionError] = useState("");
  const [watch, setWatch] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [modelsMessage, setModelsMessage] = useState("");
  const [fetchingModels, setFetchingModels] = useState(false);
  const [refreshCount, setRefreshCount] = useState(0);
  // 刷新 was pressed for this key and address and its fetch has not been
  // tried yet: that one fetch may send the stored key elsewhere.
  const refreshAsked = useRef<{ apiKey: string; baseUrl: string } | null>(null);
  const [keyShown, setKeyShown] = useState(false);
  const [repairDismissed, setRepairDismissed] = useState(false);
  const [repairOpening, setRepairOpening] = useState(false);
  const form = formOf(state);

  const shown = useRef(true);
  const running = useRef(false);
  const linkPending = useRef(false);
  const installed = installation?.installed === true;
  const live = useRef({ loading, installed, state, fresh });
  live.current = { loading, installed, state, fresh };

  const change = useCallback((next: Partial<DesktopDraft>) => setState((current) => ({ ...current, ...next })), []);
  const edit = useCallback(
    (made: (edits: Edits<DesktopFields>) => Edits<DesktopFields>, next: Partial<DesktopDraft> = {}) =>
      setState((current) => ({ ...current, ...next, edits: made(current.edits) })),
    [],
  );

  // A read keeps the user's edits on top; one that follows a write (a link,
  // apply) lays the form anew.
  const takeRead = useCallback((status: DesktopStatus, written: boolean) => {
    setState((current) => ({
      ...current,
      read: readOf(status),
      ...(written ? { edits: {}, addressHeld: false } : {}),
    }));
    setFresh(true);
  }, []);

  const handleLinkRef = useRef<() => void>(() => undefined);

  // Counts the actions begun: a quiet read that an action overtook is stale.
  const actionsBegun = useRef(0);
  const run = useCallback(async (task: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    actionsBegun.current += 1;
    setBusy(true);
    setError("");
    setSuccess("");
    try {
      await task();
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (shown.current) {
        setBusy(false);
        if (linkPending.current) handleLinkRef.current();
      }
    }
  }, []);

  handleLinkRef.current = () => {
    if (running.current || live.current.loading || !live.current.installed) {
      linkPending.current = true;
      return;
    }
    linkPending.current = false;
    void run(async () => {
      const answer = (await commands.incomingClaudeDesktop()) as DesktopStatus | null;
      if (answer === null || answer === undefined || !shown.current) return;
      takeRead(answer, true);
      setSuccess(SAVED_TEXT);
    });
  };

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // Installation watch: at once, every 10 s until the app is found complete,
  // and on every focus of the window.
  useEffect(() => {
    let alive = true;
    let pending = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    const check = () => {
      if (pending || running.current) return;
      pending = true;
      commands
        .claudeDesktopInstallation()
        .then(
          (answer) => {
            if (!alive) return;
            const found = (answer ?? { installed: false }) as DesktopInstallation;
            slots.installation = found.installed === true ? found : undefined;
            setInstallation(found);
            setDetectionError("");
            if (!live.current.fresh && !live.current.loading) setStatusAttempt((count) => count + 1);
            if (found.installed === true && found.runtimeMissing !== true) clearInterval(timer);
          },
          (failure) => {
            if (alive && !slots.installation) setDetectionError(failureText(failure, "无法检测安装状态，请重试。"));
          },
        )
        .finally(() => {
          pending = false;
        });
    };
    window.addEventListener("focus", check);
    check();
    timer = setInterval(check, INSTALL_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener("focus", check);
    };
  }, [commands, slots, watch]);

  // Status load: the edits (a draft's too) go over the read. A failed read
  // leaves the form disabled and is tried again at the next installation check.
  useEffect(() => {
    let alive = true;
    setLoading(true);
    commands
      .claudeDesktopStatus()
      .then(
        (status) => {
          if (!alive) return;
          if (statusAttempt > 0) setError("");
          takeRead((status ?? {}) as DesktopStatus, false);
        },
        (failure) => {
          if (alive) setError(failureText(failure, "无法读取桌面版状态。"));
        },
      )
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [commands, statusAttempt, takeRead]);

  // A return to the window shows the files' values under the user's edits.
  // Until a first read has answered, the installation check retries the full load.
  useEffect(
    () =>
      readOnReturn({
        idle: () => shown.current && !running.current && !live.current.loading && live.current.fresh,
        actionsBegun: () => actionsBegun.current,
        read: async () => ((await commands.claudeDesktopStatus()) ?? {}) as DesktopStatus,
        take: (status) => {
          if (status.revision == null || status.revision !== live.current.state.read?.revision) takeRead(status, false);
        },
        failed: (failure) => setError(failureText(failure, "无法读取桌面版状态。")),
      }),
    [commands, takeRead],
  );

  // Links: asked at once, on every event, when loading ends and when the installed state changes.
  const lookForLink = useCallback(() => {
    incomingTool().then(
      (target) => {
        if (shown.current && target === "claude-desktop") handleLinkRef.current();
      },
      () => undefined,
    );
  }, []);
  useEffect(() => subscribeIncoming(lookForLink), [lookForLink]);
  useEffect(() => lookForLink(), [lookForLink, loading, installed]);

  // The draft follows the form once loading is over.
  useEffect(() => {
    if (!loading) slots.draft = state;
  }, [slots, loading, state]);

  useEffect(() => {
    if (!success) return undefined;
    const timer = setTimeout(() => setSuccess(""), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [success]);

  // The model list, 350 ms after its inputs settle, only while it can help.
  const { expanded, keyEdited, savedBaseUrl, apiKey, baseUrl } = form;
  const { addressHeld } = state;
  useEffect(() => {
    // A 刷新 counts for the run it started only, whether or not it fetches.
    const asked = refreshAsked.current;
    refreshAsked.current = null;
    const refreshed = asked !== null && asked.apiKey === apiKey && asked.baseUrl === baseUrl;
    const held = addressHeld || (storedKeyElsewhere(keyEdited, savedBaseUrl, baseUrl) && !refreshed);
    if (!expanded || loading || !installed || held || apiKey.trim() === "") {
      setFetchingModels(false);
      return undefined;
    }
    let current = true;
    setFetchingModels(true);
    setModelsMessage("");
    const timer = setTimeout(() => {
      commands.models(modelsRequest(keyEdited, apiKey, baseUrl)).then(
        (answer) => {
          if (!current) return;
          const models = filterClaudeModels(Array.isArray(answer) ? answer : []);
          change({ fetched: { apiKey, baseUrl, models, picked: pickDefaultClaudeModel(models) } });
          setModelsMessage(models.length === 0 ? "未发现原生 Claude 模型，可手动填写。" : "");
          setFetchingModels(false);
        },
        (failure) => {
          if (!current) return;
          setModelsMessage(failureText(failure, "模型获取失败，可手动填写。"));
          setFetchingModels(false);
        },
      );
    }, MODELS_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [commands, change, expanded, loading, installed, apiKey, baseUrl, addressHeld, keyEdited, savedBaseUrl, refreshCount]);

  const apply = useCallback(
    () =>
      run(async () => {
        const shownForm = formOf(live.current.state);
        const { connection, keyEdited, savedBaseUrl, modelDiscovery, context1m, allowAllWebsites } = shownForm;
        let models = shownForm.models;
        if (models.length === 0 && connection.apiKey.trim() !== "" && !storedKeyElsewhere(keyEdited, savedBaseUrl, connection.baseUrl)) {
          const answer: unknown = await commands.models(modelsRequest(keyEdited, connection.apiKey, connection.baseUrl));
          models = filterClaudeModels(Array.isArray(answer) ? answer : []);
          change({ fetched: { apiKey: connection.apiKey, baseUrl: connection.baseUrl, models, picked: pickDefaultClaudeModel(models) } });
        }
        const model = connection.model || pickDefaultClaudeModel(models);
        if (!model) {
          change({ expanded: true });
          throw NO_MODEL_TEXT;
        }
        // Only what the user edited is the page's; the rest is the read the
        // revision names, and files changed since are refused. A key the
        // user did not edit goes as empty: the back end keeps the stored
        // one, for the address it is stored with only.
        const answer = (await readAgainIfChanged(
          commands.configureClaudeDesktop({
            connection: { baseUrl: connection.baseUrl, apiKey: keyEdited ? connection.apiKey : "", model },
            options: { modelDiscovery, context1m, allowAllWebsites, models },
            revision: live.current.state.read?.revision ?? undefined,
          }),
          async () => takeRead(((await commands.claudeDesktopStatus()) ?? {}) as DesktopStatus, false),
        )) as DesktopStatus;
        takeRead(answer ?? {}, true);
        setSuccess(SAVED_TEXT);
      }),
    [commands, run, change, takeRead],
  );

  const repair = useCallback(async () => {
    setRepairOpening(true);
    try {
      await commands.openClaudeDesktopOfflineInstaller();
    } catch (failure) {
      if (shown.current) setError(failureText(failure, "无法打开 Claude 官方离线安装包。"));
    } finally {
      if (shown.current) setRepairOpening(false);
    }
  }, [commands]);

  const disabled = busy || loading || !fresh;
  const maySubmit = !disabled && installed;
  const repairShown =
    installed && installation?.platform === "windows" && installation.runtimeMissing === true && !repairDismissed && !error && !success;

  return {
      form,
      typeKey: (typed: string) => edit((edits) => withKeyEdit(edits, form.baseUrl, typed)),
      typeAddress: (address: string) => edit((edits) => ({ ...edits, baseUrl: address }), { addressHeld: true }),
      typeModel: (model: string) => edit((edits) => ({ ...edits, model })),
      setOption: (name: "modelDiscovery" | "context1m" | "allowAllWebsites", on: boolean) => edit((edits) => ({ ...edits, [name]: on })),
      toggleExpanded: () => setState((current) => ({ ...current, expanded: !current.expanded })),
      loading,
      installation,
      detectionError,
      busy,
      disabled,
      maySubmit,
      error,
      success,
      modelsMessage,
      fetchingModels,
      keyShown,
      setKeyShown,
      repairShown,
      repairOpening,
      run,
      apply,
      repair,
      recheck: () => setWatch((count) => count + 1),
      refreshModels: () => {
        const { apiKey, baseUrl } = formOf(live.current.state);
        refreshAsked.current = { apiKey, baseUrl };
        change({ addressHeld: false });
        setRefreshCount((count) => count + 1);
      },
      openInstaller: () => run(() => commands.openClaudeDesktopInstaller()),
      closeBanner: () => {
        if (error || success) {
          setError("");
          setSuccess("");
        } else setRepairDismissed(true);
      },
      setModelsMessage,
  };
}
