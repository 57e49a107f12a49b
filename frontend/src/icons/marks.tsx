import type { SVGProps } from "react";

type MarkProps = SVGProps<SVGSVGElement> & { size?: number };

function frame({ size = 16, ...props }: MarkProps) {
  return { width: size, height: size, viewBox: "0 0 24 24", "aria-hidden": true, focusable: "false", ...props } as const;
}

// The application's logo: a weather vane on an accent tile.
export function AppLogo(props: MarkProps) {
  return (
    <svg {...frame({ size: 20, ...props })} className={["app-logo", props.className].filter(Boolean).join(" ")}>
      <rect className="logo-tile" x="1" y="1" width="22" height="22" rx="6.5" />
      <g className="logo-mark" fill="none" strokeWidth="1.9" strokeLinecap="round" strokeLinejoin="round">
        <path d="M12 6v12.5M9 18.5h6" />
        <path d="M6.5 9.5h11l-2.2-2.3M17.5 9.5l-2.2 2.3" />
      </g>
    </svg>
  );
}

// The ChatGPT tab's mark: interlocking rounded petals (drawn dark, inverted in the dark theme).
export function ChatGptMark(props: MarkProps) {
  return (
    <svg {...frame(props)}>
      <g fill="none" stroke="#111111" strokeWidth="1.7" strokeLinejoin="round">
        <path d="M12 3.2a4.3 4.3 0 0 1 4.3 4.3v2.3l-4.3 2.5-4.3-2.5V7.5A4.3 4.3 0 0 1 12 3.2z" />
        <path d="M19.6 7.6a4.3 4.3 0 0 1-1.6 5.9l-2 1.1-4.3-2.5V7.2l2-1.2a4.3 4.3 0 0 1 5.9 1.6z" />
        <path d="M19.6 16.4a4.3 4.3 0 0 1-5.9 1.6l-2-1.2v-5l4.3-2.5 2 1.2a4.3 4.3 0 0 1 1.6 5.9z" />
        <path d="M12 20.8a4.3 4.3 0 0 1-4.3-4.3v-2.3l4.3-2.5 4.3 2.5v2.3a4.3 4.3 0 0 1-4.3 4.3z" />
        <path d="M4.4 16.4a4.3 4.3 0 0 1 1.6-5.9l2-1.1 4.3 2.5v5l-2 1.1a4.3 4.3 0 0 1-5.9-1.6z" />
        <path d="M4.4 7.6A4.3 4.3 0 0 1 10.3 6l2 1.2v5L8 14.6l-2-1.1a4.3 4.3 0 0 1-1.6-5.9z" />
      </g>
    </svg>
  );
}

// The Claude Code tab's mark: a terminal prompt on the maker's orange.
export function ClaudeCodeMark(props: MarkProps) {
  return (
    <svg {...frame(props)}>
      <rect x="2" y="3.5" width="20" height="17" rx="4.5" fill="#d97757" />
      <path d="M7 9l3.2 3L7 15M12.5 15.5h4.5" fill="none" stroke="#ffffff" strokeWidth="1.9" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

// The Claude desktop tab's mark: a radiating burst on the maker's orange.
export function ClaudeMark(props: MarkProps) {
  const rays = [0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330];
  return (
    <svg {...frame(props)}>
      <g stroke="#d97757" strokeWidth="2.2" strokeLinecap="round">
        {rays.map((angle) => (
          <line key={angle} x1="12" y1="12" x2="12" y2={angle % 60 === 0 ? 2.5 : 4.5} transform={`rotate(${angle} 12 12)`} />
        ))}
      </g>
    </svg>
  );
}
