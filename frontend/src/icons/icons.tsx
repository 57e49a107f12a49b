import type { LucideIcon, LucideProps } from "lucide-react";
import {
  ArrowRight,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  Copy,
  Eye,
  EyeOff,
  Monitor,
  Moon,
  RefreshCw,
  Settings,
  SlidersHorizontal,
  Sun,
  X,
} from "lucide-react";

// Every line icon: 16 px, stroke 1.6, hidden from assistive technology.
function line(Component: LucideIcon) {
  const Icon = ({ size = 16, ...props }: LucideProps) => (
    <Component size={size} strokeWidth={1.6} aria-hidden="true" focusable="false" {...props} />
  );
  Icon.displayName = Component.displayName;
  return Icon;
}

export const ArrowRightIcon = line(ArrowRight);
export const CheckIcon = line(Check);
export const ChevronDownIcon = line(ChevronDown);
export const ChevronLeftIcon = line(ChevronLeft);
export const ChevronRightIcon = line(ChevronRight);
export const CloseIcon = line(X);
export const CopyIcon = line(Copy);
export const EyeIcon = line(Eye);
export const EyeOffIcon = line(EyeOff);
export const MonitorIcon = line(Monitor);
export const MoonIcon = line(Moon);
export const RefreshIcon = line(RefreshCw);
export const SettingsIcon = line(Settings);
export const SlidersIcon = line(SlidersHorizontal);
export const SunIcon = line(Sun);
